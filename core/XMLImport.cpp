#include "core/XMLImport.h"

#include "core/FileUtil.h"
#include "platform/Win1252.h"

#include <QXmlStreamReader>

#include <algorithm>

XMLImportFileError::XMLImportFileError(const QString &fileName)
    : std::runtime_error(("Die Datei " + fileName + " kann nicht geschrieben werden.").toStdString())
{
}

TXMLImport::TXMLImport()
    : m_tempFileName(MakeTempName() + QStringLiteral(".txt"))
{
    TXMLImport::Start();
}

TXMLImport::~TXMLImport()
{
    m_tempFile.close();
    QFile::remove(m_tempFileName);
}

void TXMLImport::Start()
{
    m_ignored.clear();
    m_rootName = QStringLiteral("Unknown");
    m_tempFile.close();
    m_tempFile.setFileName(m_tempFileName);
    if (!m_tempFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw XMLImportFileError(m_tempFileName);
}

void TXMLImport::Finish()
{
    if (!m_tempFile.isOpen())
        return;
    const bool ok = m_tempFile.flush();
    m_tempFile.close();
    if (!ok || m_tempFile.error() != QFileDevice::NoError)
        throw XMLImportFileError(m_tempFileName);
}

void TXMLImport::XmlProlog(const QString &version, const QString &encoding, int standalone)
{
    m_version = version;
    m_encoding = encoding;
    m_standalone = standalone;
}

void TXMLImport::PI(const QString &, const QString &) {}
void TXMLImport::StartTag(const QString &, const QXmlStreamAttributes &) {}
void TXMLImport::EndTag(const QString &) {}
void TXMLImport::EmptyTag(const QString &, const QXmlStreamAttributes &) {}
void TXMLImport::Comment(const QString &) {}
void TXMLImport::Content(const QString &) {}
void TXMLImport::DtdRead(const QString &rootName) { m_rootName = rootName; }

void TXMLImport::WriteLine(const QString &line)
{
    const QByteArray bytes = Win1252::encode(line) + "\r\n";
    if (!m_tempFile.isOpen() || m_tempFile.write(bytes) != bytes.size())
        throw XMLImportFileError(m_tempFileName);
}

void TXMLImport::AddIgnoredName(const QString &name)
{
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(m_ignored.begin(), m_ignored.end(), name, less);
    if (it != m_ignored.end() && it->compare(name, Qt::CaseInsensitive) == 0)
        return;
    m_ignored.insert(it, name);
}

bool TXMLImport::IsIgnoredName(const QString &name) const
{
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(m_ignored.begin(), m_ignored.end(), name, less);
    return it != m_ignored.end() && it->compare(name, Qt::CaseInsensitive) == 0;
}

bool TXMLImport::ParseFile(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return Parse(file, error);
}

bool TXMLImport::Parse(QIODevice &device, QString *error)
{
    // No entity resolver is set: QXmlStreamReader then neither loads the
    // external DTD nor expands an external entity; such a reference arrives
    // as an EntityReference token and is dropped below.
    QXmlStreamReader xml(&device);
    bool pending = false; // a start tag waits to learn whether the element is empty
    QString pendingName;
    QXmlStreamAttributes pendingAttributes;
    qint64 pendingOffset = 0;

    const auto flushPending = [&] {
        if (pending) {
            pending = false;
            StartTag(pendingName, pendingAttributes);
        }
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && pending) {
            // <x/> ends where its start tag ended; <x></x> reads on to "</x>".
            pending = false;
            if (xml.characterOffset() == pendingOffset) {
                EmptyTag(pendingName, pendingAttributes);
            } else {
                StartTag(pendingName, pendingAttributes);
                EndTag(xml.name().toString());
            }
            continue;
        }
        if (token == QXmlStreamReader::Characters && xml.isWhitespace())
            continue; // indentation between elements
        flushPending();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            XmlProlog(xml.documentVersion().toString(), xml.documentEncoding().toString(),
                      xml.isStandaloneDocument() ? 1 : 0);
            break;
        case QXmlStreamReader::DTD:
            DtdRead(xml.dtdName().toString());
            break;
        case QXmlStreamReader::StartElement:
            pending = true;
            pendingName = xml.name().toString();
            pendingAttributes = xml.attributes();
            pendingOffset = xml.characterOffset();
            break;
        case QXmlStreamReader::EndElement:
            EndTag(xml.name().toString());
            break;
        case QXmlStreamReader::Characters:
            Content(xml.text().toString());
            break;
        case QXmlStreamReader::Comment:
            Comment(xml.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            PI(xml.processingInstructionTarget().toString(), xml.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
    flushPending();
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    return true;
}
