#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Runs xmllint on the document (as Latin-1 bytes, as the program writes IOF
// XML) against the IOF 2.0.3 DTD. Empty when valid, else xmllint's complaint.
inline QString IofDtdErrors(const QString &document)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("list.xml");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return "cannot write " + file;
    f.write(document.toLatin1());
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("xmllint", {"--noout", "--nonet", "--dtdvalid", PENDRIX_FIXTURES_DIR "/iof/IOFdata.dtd", file});
    if (!p.waitForFinished(60000))
        return "xmllint did not finish";
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAll()) + "\n" + document;
    return {};
}
