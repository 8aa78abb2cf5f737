#include "testing/NetPeers.h"

#include <QFile>

NetPeer::NetPeer(const QString &script, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(PENDRIX_SOURCE_DIR "/platform/tests/peers/") + script} + arguments);
    if (!m_process.waitForStarted(10000))
        return;
    // Waits in 200 ms steps until a whole line has arrived or the script has ended.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    m_port = m_process.readLine().trimmed().toInt();
    // A missing or non-numeric line gives 0, so ok() is false and the script's standard error is
    // kept for the test to show.
    if (m_port <= 0)
        m_errors = QString::fromLocal8Bit(m_process.readAllStandardError());
}

NetPeer::~NetPeer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

TestCertificate::TestCertificate()
{
    cert = dir.filePath(QStringLiteral("cert.pem"));
    key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    // ok needs all three: openssl finished in time, exited with 0, and left the certificate file.
    ok = openssl.waitForFinished(30000) && openssl.exitCode() == 0 && QFile::exists(cert);
}
