#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

// "Wähle Zwischenzeiten": the timing points of a category's course with a
// check box each; the checked ones (at most five) are the points the speaker
// window shows for the category. OK rewrites the category's SpKat records
// (finish/SpeakerControls.h); Abbrechen leaves them.
class TPXSelectControlForm : public QDialog
{
    Q_OBJECT
public:
    TPXSelectControlForm(QWidget *owner, int stage, const QString &folder, int katNr);

    QLineEdit *fld_KatLang;
    QListWidget *fld_SpeakerCodes;
    QPushButton *btn_OK;
    QPushButton *btn_Cancel;
    QPushButton *btn_Hilfe;

    void btn_OKClick();

private:
    QString m_folder;
    int m_katNr;
};

// Shows the dialog for the category over `owner`; true after OK.
bool SelectSpeakerControls(QWidget *owner, const QString &folder, int katNr, int stage);
