#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A server of the test tree (peers/*.py) running on 127.0.0.1 for one test.
// Debian's own Python is used so the Debian packages of the servers are found.
class NetPeer
{
public:
    NetPeer(const QString &script, const QStringList &arguments);
    ~NetPeer();
    int port() const { return m_port; }
    bool ok() const { return m_port > 0; }
    QString errors() const { return m_errors; }

private:
    QProcess m_process;
    int m_port = 0;
    QString m_errors;
};

// A throwaway self-signed certificate for 127.0.0.1.
struct TestCertificate
{
    TestCertificate();
    QTemporaryDir dir;
    QString cert;
    QString key;
    bool ok = false;
};
