#pragma once

#include "reports/WebServer.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTemporaryDir;
class FtpUpload;

// Why the dial-up choice is greyed: Linux has no phone book of dial-up
// connections; a connection is always the one the system has.
QString DialUpUnavailableText();

// Asks for (or confirms) the upload target of a report.
class TDWWebServerDefForm : public QDialog
{
    Q_OBJECT
public:
    TDWWebServerDefForm(QWidget *owner, const QStringList &files, TWebServer &server);

    QLineEdit *fld_Servername;
    QLineEdit *fld_HostDirName;
    QLineEdit *fld_Username;
    QLineEdit *fld_PAssword;
    QListWidget *fld_UploadFiles;
    QRadioButton *rb_UseLAN;
    QRadioButton *rb_UseRAS;
    QListWidget *fld_RASEntries;
    QPushButton *btn_OK;

    void btn_OKClick();

private:
    TWebServer &m_server;
};

// Shows the upload while it runs off the GUI thread; "Abbruch" stops it.
class TDWWebUploadForm : public QDialog
{
    Q_OBJECT
public:
    TDWWebUploadForm(QWidget *owner, const QStringList &files, const TWebServer &server);
    ~TDWWebUploadForm() override;

    // The whole upload; returns its result code (0 done, 2-5 the errors,
    // -1 stopped with "Abbruch"). The window stays usable meanwhile.
    int UploadFiles();

    QLabel *fld_HostDirName;
    QLabel *fld_Dateiname;
    QProgressBar *pb_Status;
    QPushButton *btn_Abbruch;

    // Limits of the connection (tests shorten them).
    int ConnectTimeoutMs = 15000;
    int ResponseTimeoutMs = 30000;
    // Extra certificate authority for the server (tests).
    QString CaFile;

private:
    void btn_AbbruchClick();

    QStringList m_files;
    TWebServer m_server;
    FtpUpload *m_upload = nullptr;
    bool m_aborted = false;
};

// The message of an upload or mail connection result code.
QString TransferResultText(int code);

// Target dialog, layout save and upload in one go, as the publish and
// interface-file actions run it. False when the user cancelled.
bool UploadWithDialog(QWidget *owner, const QStringList &files, TWebServer &server,
                      const std::function<bool()> &saveTarget);

// An upload nobody watches: a list that publishes itself at every cycle of
// an unattended run. No target dialog, no progress window, no question (a
// missing folder is not made) and no message box: whoever starts it learns
// the end through Done. The files are copied before they go out, so the next
// cycle may write them anew meanwhile.
class TBackgroundUpload : public QObject
{
    Q_OBJECT
public:
    explicit TBackgroundUpload(QObject *parent = nullptr);
    ~TBackgroundUpload() override;

    // Starts sending the files; false with the reason, and nothing started,
    // while the previous upload still runs or when a file cannot be read.
    bool Start(const QStringList &files, const TWebServer &server, QString *reason = nullptr);
    bool Running() const { return m_upload != nullptr; }

    // Limits of the connection (tests shorten them).
    int ConnectTimeoutMs = 15000;
    int ResponseTimeoutMs = 30000;

signals:
    // The upload has ended: failure is empty when every file went out, else
    // the message a dialog would have shown.
    void Done(const QString &failure);

private:
    void finished(int result);

    std::unique_ptr<FtpUpload> m_upload;
    std::unique_ptr<QTemporaryDir> m_copies;
    qsizetype m_files = 0;
};
