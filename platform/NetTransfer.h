#pragma once

#include "platform/MailMessage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// Result codes of an upload or of the mail connection, as the dialogs and
// their messages know them.
enum TransferResult {
    TransferOk = 0,
    TransferNoInternet = 1,     // no connection into the internet (dial-up)
    TransferLoginRefused = 2,   // the server refused user or password
    TransferFolderMissing = 3,  // the target folder is not there
    TransferHostNotFound = 4,   // unknown host, refused, time-out, TLS failure
    TransferFolderNotMade = 5,  // the target folder could not be created
};

// Limits of one transfer: how long to wait for the connection and for each
// answer of the server (also while data flows: no byte for this long ends it).
struct TransferTimeouts
{
    int connectMs = 15000;
    int responseMs = 30000;
};

// Where a transfer goes. host may carry a scheme and a port
// ("ftp.example.org", "ftp://example.org:2121"); port 0 means the
// protocol's own. TLS is used whenever the server offers it; caFile adds a
// certificate authority (a club's own server with its own certificate).
struct TransferServer
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString caFile;
    TransferTimeouts timeouts;
};

// The folder below the upload root as path segments: blanks trimmed, empty
// and "." segments dropped. False when a segment is ".." (the folder would
// leave the root the layout names).
bool SplitRemoteFolder(const QString &folder, QStringList &segments);

// Common part of the two transfers: a worker thread, the abort switch and
// the log.
class NetTransfer : public QObject
{
    Q_OBJECT
public:
    explicit NetTransfer(QObject *parent = nullptr);
    ~NetTransfer() override;

    // Runs the transfer on its own thread; the signals arrive on the thread
    // of this object.
    void start();
    // Ends the transfer under way as soon as the network allows (the byte
    // counter is asked several times a second); later steps are not tried.
    void abort();
    bool aborted() const { return m_abort.load(); }
    bool running() const;
    // Waits for the end of the worker (tests, closing windows).
    bool wait(int ms);

signals:
    void status(const QString &text);
    void logLine(const QString &text);
    void progress(qint64 done, qint64 total);
    void finished(int result);

protected:
    virtual int run() = 0;
    std::atomic<bool> m_abort{false};

private:
    QThread *m_thread = nullptr;
};

// Uploads files into a folder of an FTP server: connect and log in, change
// to the folder (asking whether to create it when missing), send each file
// under its own name, close.
class FtpUpload : public NetTransfer
{
    Q_OBJECT
public:
    FtpUpload(const TransferServer &server, const QString &folder, const QStringList &files,
              QObject *parent = nullptr);

    // Asked on this object's thread when the folder is missing; true creates
    // it. Without it the folder is not created.
    std::function<bool(const QString &folder)> askCreateFolder;

    // Files sent completely, in order.
    QStringList sentFiles() const;

signals:
    void fileStarted(const QString &fileName);

protected:
    int run() override;

private:
    bool askOnOwnThread(const QString &folder);

    TransferServer m_server;
    QString m_folder;
    QStringList m_files;
    QStringList m_sent;
};

// Sends one message per recipient over SMTP. The connection is tried first;
// then each message goes out on its own, and one that is refused does not
// stop the next.
class SmtpSend : public NetTransfer
{
    Q_OBJECT
public:
    SmtpSend(const TransferServer &server, const QList<MailMessage> &messages, QObject *parent = nullptr);

signals:
    // Before each message (index into the list).
    void messageStarted(int index);
    // After each message; error holds the server's or the file's reason.
    void messageDone(int index, bool sent, const QString &error);

protected:
    int run() override;

private:
    TransferServer m_server;
    QList<MailMessage> m_messages;
};
