#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

// "Wettkampf sichern" / "Wettkampf wiederherstellen": copies the open
// competition into a back-up folder, or a back-up folder over the open
// competition (or into a new competition made for it). The copying itself is
// in core/WKFiles.h.
class TOLWKSichernForm : public QDialog
{
    Q_OBJECT
public:
    TOLWKSichernForm(QWidget *owner, bool backup);

    static constexpr int HelpContextBackup = 1140;
    static constexpr int HelpContextRestore = 1150;

    QLabel *pn_RestoreWarnung = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QComboBox *fld_SaveVerz2 = nullptr;
    QToolButton *btn_Verz = nullptr;
    QPushButton *btn_CreateFolder = nullptr;
    QPushButton *btn_CreateEvent = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Abbruch = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    void InitFolder();
    bool CheckFolder();
    void btn_OKClick();
    void btn_CreateFolderClick();
    void btn_CreateEventClick();
    void btn_VerzClick();

    bool isBackup() const { return m_backup; }
    QString folder() const;

    // The clock of the suggested back-up folder name; tests set a fixed one.
    static inline std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

private:
    void backup();
    void restore();
    // Says where the competition came back from, and each thing short of a
    // whole restore (buts: the card log kept, not yet safe on the disk, the
    // program settings not stored), then closes.
    void restored(const QStringList &buts);
    bool m_backup;
    QString m_folder;
};
