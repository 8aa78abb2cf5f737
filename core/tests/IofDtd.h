#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The IOF reference files (the IOF's published DTD and example lists of IOF
// XML 2.0.3) are kept beside the repository, in ../shared/fixtures/iof, not
// in it (see the README). A test that needs them skips, naming the folder,
// in a copy of the repository that has no such folder beside it.
inline QString MissingIofFiles()
{
    const QString folder = QStringLiteral(PENDRIX_FIXTURES_DIR "/iof");
    if (QFileInfo::exists(folder + "/IOFdata.dtd"))
        return {};
    return "the IOF reference files are not there: " + QFileInfo(folder).absoluteFilePath();
}
#define SKIP_WITHOUT_IOF_FILES()                                                                                       \
    do {                                                                                                               \
        if (const QString missing = MissingIofFiles(); !missing.isEmpty())                                            \
            GTEST_SKIP() << missing.toStdString();                                                                     \
    } while (false)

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
