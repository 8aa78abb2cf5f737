#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

// "Daten vom Archiv in den aktuellen Wettkampf kopieren": the archive's
// categories or clubs into the open competition, which must not have any
// yet (clubs: none but the vacant club 0). The copying is ArchivKopieren's;
// a refusal or a failed copy leaves the competition as it was.
class TPXArchivImportierenForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPXArchivImportierenForm(QWidget *owner);
    static constexpr int HelpContext = 1130;

    QComboBox *fld_Auswahl = nullptr;
    QPushButton *btn_OK = nullptr, *btn_Abbrechen = nullptr, *btn_Hilfe = nullptr;

    // "Kopieren": the checks with their message (the dialog stays open), else
    // the copy with a progress box; afterwards the dialog closes with OK,
    // also when the copy failed (after saying so).
    void btn_OKClick();
};
