#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QPushButton;
class QToolButton;

// "Berichts-Layouts verwalten": saves every report layout file into a folder
// of the user's choice, or reads such a set back over the current layouts,
// so one office can keep a set per kind of competition.
class TOLSaveRPFForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOLSaveRPFForm(QWidget *owner);

    static constexpr int HelpContext = 10320;

    QGroupBox *GroupBox1 = nullptr;
    QComboBox *fld_SaveVerz2 = nullptr;
    QToolButton *btn_Verz = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Read = nullptr;
    QPushButton *btn_Close = nullptr;
    QPushButton *btn_Hilfe = nullptr;

    void InitFolder();
    // Checks the chosen folder for the mode; read mode asks before it overwrites.
    bool CheckFolder();
    // save: report folder -> chosen folder; else the other way round.
    void btn_SaveClick(bool save);
    // Copies every file but lock files; false after the failure was reported.
    bool CopyLayoutFiles(const QString &source, const QString &target);
    bool HasLayoutFiles() const;
    void btn_VerzClick();

    QString folder() const;

private:
    bool m_save = true;
};
