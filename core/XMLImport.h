#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

#include <stdexcept>

class QIODevice;

// The temporary file of an XML import could not be created, written or closed.
class XMLImportFileError : public std::runtime_error
{
public:
    explicit XMLImportFileError(const QString &fileName);
};

// Base of the IOF XML readers. It receives the events of one document in
// document order (prolog, DOCTYPE, tags, contents, comments, processing
// instructions) and owns a temporary text file in which a descendant writes
// what it converts; the import window reads that file before the reader is
// destroyed, which deletes it.
//
// Parse() is the scanner: it runs QXmlStreamReader over the document. It
// never loads the DTD named in the DOCTYPE nor any external entity: the
// SYSTEM identifier is only reported as the root name's document type, and a
// reference to an entity that is not defined inside the document is skipped.
class TXMLImport
{
public:
    static constexpr int kMaxAttributes = 256;
    // What the references to general entities may bring into a document in
    // all beyond their own length, in characters of markup and text.
    static constexpr qint64 kMaxEntityCharacters = 1000000;

    // Builds the temporary file name, the list of ignored names and runs the
    // base Start (a descendant sets up its own state in its constructor).
    TXMLImport();
    virtual ~TXMLImport();

    TXMLImport(const TXMLImport &) = delete;
    TXMLImport &operator=(const TXMLImport &) = delete;

    // Empties the ignored names, sets the root name to "Unknown" and creates
    // the temporary file anew, empty and open for writing.
    virtual void Start();
    // Closes the temporary file.
    virtual void Finish();
    virtual void XmlProlog(const QString &version, const QString &encoding, int standalone);
    virtual void PI(const QString &target, const QString &content);
    virtual void StartTag(const QString &name, const QXmlStreamAttributes &attributes);
    virtual void EndTag(const QString &name);
    // An element written as <name ... /> (it gets no EndTag).
    virtual void EmptyTag(const QString &name, const QXmlStreamAttributes &attributes);
    virtual void Comment(const QString &text);
    virtual void Content(const QString &text);
    virtual void DtdRead(const QString &rootName);

    // Feeds the events of the whole document; false with the error text (and
    // its line) when the document is not well-formed. Events delivered before
    // the error stay delivered. The bytes are decoded first (a byte-order
    // mark or the zero bytes around the first character tell UTF-16 and
    // UTF-32, else the declared encoding), and the reader reads that text. A
    // document with an element of more than kMaxAttributes attributes (also
    // one a general entity brings), whose internal subset declares more than
    // kMaxAttributes attributes in all or refers to a parameter entity, or
    // whose entity references bring more than kMaxEntityCharacters beyond
    // their own length in all,
    // is refused before any event.
    bool Parse(QIODevice &device, QString *error = nullptr);
    bool ParseFile(const QString &fileName, QString *error = nullptr);

    // One line of converted data: Windows-1252 with CR LF.
    void WriteLine(const QString &line);

    const QString &RootName() const { return m_rootName; }
    const QString &XmlVersion() const { return m_version; }
    const QString &XmlEncoding() const { return m_encoding; }
    int Standalone() const { return m_standalone; }
    const QString &TempFileName() const { return m_tempFileName; }

    // Tag names a descendant chooses to skip: kept sorted, case-insensitive,
    // without duplicates.
    void AddIgnoredName(const QString &name);
    bool IsIgnoredName(const QString &name) const;
    const QStringList &IgnoredNames() const { return m_ignored; }

private:
    QString m_rootName = QStringLiteral("Unknown");
    QString m_version;
    QString m_encoding;
    int m_standalone = 0;
    QStringList m_ignored;
    QString m_tempFileName;
    QFile m_tempFile;
};
