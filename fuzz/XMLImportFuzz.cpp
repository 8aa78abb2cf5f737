// XML documents as other programs send them (IOF lists, entry lists) through
// the reader base every XML import builds on: the scanner never loads
// anything from outside, ends on any input, hands on balanced tags and text
// bounded by the input, no element crowded with attributes (in any encoding,
// also from an entity); a value written by the XML writers reads back as it was.
#include "fuzz/FuzzSupport.h"

#include "core/XMLImport.h"
#include "core/XMLUtil.h"
#include "platform/Win1252.h"

#include <QBuffer>
#include <QFile>

namespace {

class Recorder : public TXMLImport
{
public:
    // Ready for the next document: the base starts its temporary file anew
    // (as it does between two imports), the record is emptied.
    void reset()
    {
        Start();
        open.clear();
        tags = contentChars = attributeChars = 0;
        text.clear();
        rootText.clear();
        firstAttributes.clear();
    }

    void StartTag(const QString &name, const QXmlStreamAttributes &attributes) override
    {
        checkCount(attributes);
        open.append(name);
        ++tags;
        attributeChars += attributeSize(attributes);
        if (open.size() == 1)
            firstAttributes = attributes;
        text.clear();
    }
    void EmptyTag(const QString &, const QXmlStreamAttributes &attributes) override
    {
        checkCount(attributes);
        ++tags;
        attributeChars += attributeSize(attributes);
    }
    void EndTag(const QString &name) override
    {
        FUZZ_CHECK(!open.isEmpty() && open.last() == name, "end tag " + name + " open " + open.join('/'));
        open.removeLast();
        if (open.isEmpty())
            rootText = text;
    }
    void Content(const QString &t) override
    {
        contentChars += t.size();
        text += t;
    }
    void Comment(const QString &t) override { contentChars += t.size(); }
    void PI(const QString &target, const QString &content) override { contentChars += target.size() + content.size(); }

    // No element reaches the reader with more attributes than its own
    // allowed ones and the defaults the internal subset may declare, also
    // one that an entity brings, whatever the encoding.
    static void checkCount(const QXmlStreamAttributes &attributes)
    {
        FUZZ_CHECK(attributes.size() <= 2 * TXMLImport::kMaxAttributes,
                   QString::number(attributes.size()) + " attributes");
    }

    static qsizetype attributeSize(const QXmlStreamAttributes &attributes)
    {
        qsizetype n = 0;
        for (const QXmlStreamAttribute &a : attributes)
            n += a.name().size() + a.value().size();
        return n;
    }

    QStringList open;
    qsizetype tags = 0, contentChars = 0, attributeChars = 0;
    QString text, rootText;
    QXmlStreamAttributes firstAttributes;
};

// One reader for the whole run: making one finds a free temporary name by
// listing the temporary folder, which took longer than reading the input.
Recorder *g_recorder = nullptr;

bool parse(Recorder &recorder, const QByteArray &document, QString *error)
{
    QByteArray copy = document;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return recorder.Parse(buffer, error);
}

// Characters XML 1.0 cannot carry in any form, and the line ends and tabs
// that a reader normalises: a value keeps none of them across a write.
QString writable(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.unicode() < 0x20 || c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            continue;
        // Bytes 0x80-0x9F of an ISO-8859-1 file are read as the Windows-1252
        // letters Windows programs mean by them, so a C1 control character
        // written there comes back as such a letter, by design.
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            continue;
        out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    g_recorder = new Recorder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        Recorder &recorder = *g_recorder;
        recorder.reset();
        QString error;
        const bool ok = parse(recorder, bytes, &error);
        FUZZ_CHECK(ok || !error.isEmpty(), "failed without a reason");
        if (ok)
            FUZZ_CHECK(recorder.open.isEmpty(), "still open: " + recorder.open.join('/'));
        // Internal entities may repeat text and elements, but no more than
        // the reader's limit for all references together (an element takes
        // at least four characters: "<b/>").
        const qsizetype bound = 64 * qsizetype(size) + 65536 + TXMLImport::kMaxEntityCharacters;
        FUZZ_CHECK(recorder.contentChars + recorder.attributeChars <= bound,
                   QString::number(recorder.contentChars + recorder.attributeChars));
        FUZZ_CHECK(recorder.tags <= qsizetype(size) + TXMLImport::kMaxEntityCharacters / 4,
                   QString::number(recorder.tags));
        recorder.WriteLine(recorder.RootName());
        recorder.Finish();
        FUZZ_CHECK(QFile::exists(recorder.TempFileName()), recorder.TempFileName());
    }

    // The input as a value: written as element text and attribute value of
    // an ISO-8859-1 document, read back.
    for (const QString &value : {Win1252::decode(bytes), QString::fromUtf8(bytes)}) {
        const QString text = writable(value);
        if (text.trimmed().isEmpty())
            continue;
        const QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n")
                                 + XMLStartTagAttr(QStringLiteral("Value"), QStringLiteral("v"), text)
                                 + XMLEscape(text) + XMLEndTag(QStringLiteral("Value"));
        Recorder &recorder = *g_recorder;
        recorder.reset();
        QString error;
        const bool ok = parse(recorder, document.toLatin1(), &error);
        FUZZ_CHECK(ok, "written \"" + text + "\": " + error);
        FUZZ_CHECK(recorder.rootText == text, "wrote \"" + text + "\" read \"" + recorder.rootText + "\"");
        const QString attribute = recorder.firstAttributes.value(QStringLiteral("v")).toString();
        FUZZ_CHECK(attribute == text, "wrote \"" + text + "\" read \"" + attribute + "\"");
    }
    return 0;
}
