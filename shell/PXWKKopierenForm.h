#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
struct TWKCopyOptions;

// "Wettkampf kopieren": chosen data of another competition into the open one
// (or into a new one made here), so that last year's competition serves as
// the template. The copying itself is WKKopieren's; a failed copy leaves the
// open competition as it was.
class TPXWKKopierenForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPXWKKopierenForm(QWidget *owner);
    static constexpr int HelpContext = 1120;

    QLabel *pnl_Top = nullptr;
    QComboBox *fld_WKQuelle = nullptr;
    QPushButton *btn_CreateEvent = nullptr;
    QCheckBox *cb_Alles = nullptr, *cb_WKCfg = nullptr, *cb_Kat = nullptr, *cb_Club = nullptr,
              *cb_Bahnen = nullptr, *cb_Teiln = nullptr;
    QCheckBox *cb_KatAlles = nullptr, *cb_KatClearStl = nullptr, *cb_BahnenAlles = nullptr,
              *cb_BahnenClearStl = nullptr, *cb_TeilnAlles = nullptr, *cb_TeilnClearZiel = nullptr,
              *cb_TeilnClearStartZ = nullptr, *cb_TeilnClearStartNr = nullptr;
    QPushButton *btn_OK = nullptr, *btn_Abbruch = nullptr, *btn_Hilfe = nullptr;

    // The checks before a copy, each with its message; false changes nothing.
    bool CheckCopy();
    void btn_OKClick();
    void btn_CreateEventClick();
    void FillSources();
    TWKCopyOptions Options() const;
    // What a finished copy says: from which competition, which data.
    QString DoneText() const;

    QString SourceFolder, TargetFolder;       // the settings files
    QString SourceDatabase, TargetDatabase;   // the tables: the folders, or server databases
    bool NewEvent = false; // the target was made in this dialog: no overwrite question

private:
    void AllesClick();
    void TeilnClick();
    void TeilnAllesClick();
    void PairClick(QCheckBox *box, QCheckBox *complete, QCheckBox *clear);
};
