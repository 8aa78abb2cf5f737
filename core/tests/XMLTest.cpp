#include "core/XMLImport.h"
#include "core/XMLUtil.h"
#include "core/tests/IofDtd.h"
#include "core/tests/PrintQt.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

TEST(XMLText, HeaderOfAnEntryList)
{
    EXPECT_EQ(XMLHeader("EntryList"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
              "<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\r\n"
              "<EntryList>\r\n"
              "<IOFVersion version=\"2.0.3\" />");
}

TEST(XMLText, TagsAndElements)
{
    struct Case { QString built, expected; };
    const std::vector<Case> cases = {
        {XMLStartTag("Person"), "<Person>"},
        {XMLEndTag("Person"), "</Person>"},
        {XMLEndTag2("Person"), "</Person>"},
        {XMLElement("Family", "Smith & Sons"), "<Family>Smith &amp; Sons</Family>"},
        {XMLElement("Family", "a<b>c"), "<Family>a&lt;b&gt;c</Family>"},
        {XMLElement("Given", ""), "<Given></Given>"},
        {XMLEmptyElementAttr("CompetitorStatus", "value", "MisPunch"), "<CompetitorStatus value=\"MisPunch\"/>"},
        {XMLStartTagAttr("Person", "sex", "F"), "<Person sex=\"F\">"},
        {XMLStartTagAttr3("Address", "street", "city", "zipCode", "Weg \"7\"", "Wien", "1010"),
         "<Address street=\"Weg &quot;7&quot;\" city=\"Wien\" zipCode=\"1010\">"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST(XMLText, EscapeKeepsLatin1AndReferencesTheRest)
{
    struct Case { QString in, out; };
    const std::vector<Case> cases = {
        {QString::fromUtf8("Gr\u00f8n \u00c5rhus"), QString::fromUtf8("Gr\u00f8n \u00c5rhus")},
        {QString::fromUtf8("5 \u20ac"), "5 &#8364;"},                  // euro: a Windows-1252 byte, not Latin-1
        {QString::fromUtf8("Dvo\u0159\u00e1k"), QString::fromUtf8("Dvo&#345;\u00e1k")},
        {QString::fromUtf8("\U0001F3C3"), "&#127939;"},                // one reference for a surrogate pair
        {"A&B<>\"'", "A&amp;B&lt;&gt;&quot;'"},
        // What XML 1.0 cannot hold is dropped; tab, CR and LF stay.
        {QString("a") + QChar(0) + "b" + QChar(0x01) + QChar(0x0B) + QChar(0x0C) + QChar(0x1F) + "c", "abc"},
        {QString("t\tc\rl\n") + QChar(0x7F), QString("t\tc\rl\n") + QChar(0x7F)},
        {QString("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y", "xy"},
        {QString("lone ") + QChar(0xD83C) + "high", "lone high"},
        {QString("lone ") + QChar(0xDF03) + "low", "lone low"},
        {QString("end ") + QChar(0xD83C), "end "},
        {QString("twice ") + QChar(0xD83C) + QChar(0xD83C) + QChar(0xDFC3), "twice &#127939;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XMLEscape(c.in), c.out) << c.in.toStdString();
    // Every escaped text is plain Latin-1.
    for (const Case &c : cases) {
        const QString e = XMLEscape(c.in);
        EXPECT_EQ(QString::fromLatin1(e.toLatin1()), e);
    }
}

TEST(XMLText, CountryMatchesWholeCodesOnly)
{
    struct Case { QString code, value; };
    const std::vector<Case> cases = {
        {"ger", "GER"}, {"AUT", "AUT"}, {"YOG", "YOG"}, {"DE", "other"}, {"XXX", "other"},
        {"HER", "other"}, // the end of "CHE" and the start of "RUS" would join to nothing valid either
        {"R;A", "other"}, {"GERM", "other"}, {"", "other"}, {"oth", "other"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XMLCountry(c.code), "<CountryId value=\"" + c.value + "\"/>\r\n") << c.code.toStdString();
}

TEST(XMLText, ControlCodes)
{
    EXPECT_FALSE(IsControlCode(30));
    EXPECT_TRUE(IsControlCode(31));
    EXPECT_FALSE(IsControlCode(1));
    EXPECT_TRUE(IsControlCode(255));
}

TEST(XMLText, LinesAreLatin1WithCrLfAndStopAtTheFirstFailedWrite)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TXMLLineWriter out(buffer);
    out.put("<Name>Müller</Name>");
    out.put("");
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(buffer.data(), QByteArray("<Name>M\xFCller</Name>\r\n\r\n"));

    // A device that refuses the bytes: the list is failed, and a later piece
    // does not slip in after the gap once the device would take it again.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    TXMLLineWriter failing(readOnly);
    failing.put("<A>");
    EXPECT_FALSE(failing.ok());
    readOnly.close();
    readOnly.open(QIODevice::WriteOnly);
    failing.put("<B>");
    EXPECT_FALSE(failing.ok());
    EXPECT_TRUE(readOnly.data().isEmpty());

    // A file that could not be opened writes nothing; fail() ends a list
    // whose pieces could not be made.
    QBuffer unopened;
    unopened.open(QIODevice::WriteOnly);
    TXMLLineWriter notOpen(unopened, false);
    notOpen.put("<A>");
    EXPECT_TRUE(unopened.data().isEmpty());
    TXMLLineWriter aborted(buffer);
    aborted.fail();
    aborted.put("<C>");
    EXPECT_FALSE(aborted.ok());
    EXPECT_FALSE(buffer.data().contains("<C>"));
}

TEST(XMLText, BuiltDocumentValidates)
{
    SKIP_WITHOUT_IOF_FILES();
    QString doc = XMLHeader("EntryList") + "\r\n";
    doc += XMLStartTag("ClubEntry") + "\r\n" + XMLStartTag("Club") + XMLElement("ClubId", "7")
           + XMLElement("ShortName", QString::fromUtf8("OL & Co \u20ac <Wien>\x1b") + QChar(0xFFFF)) + "\r\n" + XMLCountry("aut")
           + XMLEndTag("Club") + "\r\n" + XMLEndTag2("ClubEntry") + "\r\n" + XMLEndTag("EntryList") + "\r\n";
    EXPECT_EQ(IofDtdErrors(doc), "");
}

// Records every event as one text.
class RecordingImport : public TXMLImport
{
public:
    QStringList events;
    void XmlProlog(const QString &v, const QString &e, int s) override
    {
        TXMLImport::XmlProlog(v, e, s);
        events << "prolog " + v + " " + e;
    }
    void DtdRead(const QString &root) override
    {
        TXMLImport::DtdRead(root);
        events << "dtd " + root;
    }
    void StartTag(const QString &n, const QXmlStreamAttributes &a) override { events << "start " + n + attrs(a); }
    void EndTag(const QString &n) override { events << "end " + n; }
    void EmptyTag(const QString &n, const QXmlStreamAttributes &a) override { events << "empty " + n + attrs(a); }
    void Content(const QString &t) override { events << "content " + t; }
    void Comment(const QString &t) override { events << "comment " + t.trimmed(); }
    void PI(const QString &t, const QString &c) override { events << "pi " + t + " " + c; }

    // Reads the bytes as it reads a file of them.
    bool ParseBytes(QByteArray doc, QString *error = nullptr)
    {
        QBuffer buf(&doc);
        buf.open(QIODevice::ReadOnly);
        return Parse(buf, error);
    }

private:
    static QString attrs(const QXmlStreamAttributes &a)
    {
        QString s;
        for (const QXmlStreamAttribute &x : a)
            s += " " + x.name().toString() + "=" + x.value().toString();
        return s;
    }
};

// A document the import reads (error empty), or refuses with an error text
// that begins with `error` and ends with `line` (the line it names); refused
// at a line, it has handed no event on.
struct ParseCase
{
    const char *name;
    QByteArray doc;
    QString error;
    QString line;
};

void expectAnswers(const std::vector<ParseCase> &cases)
{
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingImport r;
        QString error;
        const bool ok = r.ParseBytes(c.doc, &error);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(ok) << error.toStdString();
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_TRUE(error.endsWith(c.line)) << error.toStdString();
        if (!c.line.isEmpty())
            EXPECT_TRUE(r.events.isEmpty()) << r.events.mid(0, 5).join('|').toStdString();
    }
}

TEST(XMLImport, EntryListExampleInDocumentOrder)
{
    SKIP_WITHOUT_IOF_FILES();
    RecordingImport r;
    QString error;
    ASSERT_TRUE(r.ParseFile(PENDRIX_FIXTURES_DIR "/iof/EntryList_example.xml", &error)) << error.toStdString();
    r.Finish();
    EXPECT_EQ(r.RootName(), "EntryList");
    EXPECT_EQ(r.XmlVersion(), "1.0");
    EXPECT_EQ(r.XmlEncoding(), "ISO-8859-1");

    const QStringList expected = {
        "prolog 1.0 ISO-8859-1",
        "dtd EntryList",
        "start EntryList",
        "empty IOFVersion version=2.0.3",
        "start ClubEntry",
        "start Club",
        "start ClubId",
        "content 3390",
        "end ClubId",
        "start Name",
        QString::fromUtf8("content OK Pan, \u00c5rhus"),
        "end Name",
        "start ShortName",
        "content OK Pan",
        "end ShortName",
        "empty CountryId value=DEN",
        "end Club",
        "start Contact",
        "start Person",
        "start PersonName",
        "start Family",
        "content Ejsing",
        "end Family",
        "start Given",
        "content Sten",
        "end Given",
        "end PersonName",
        "start PersonId",
        "content 11710",
        "end PersonId",
        QString::fromUtf8("start Address street=Elsdyrvej 5 city=H\u00f8jbjerg zipCode=8270"),
        "end Address",
        "start Tele phoneNumber=+45 26172819 mailAddress=sten.ejsing@mail.dk",
        "end Tele",
        "end Person",
        "empty ContactType value=entry",
        "end Contact",
        "start Entry",
    };
    ASSERT_GE(r.events.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(r.events[i], expected[i]) << i;
    EXPECT_EQ(r.events.last(), "end EntryList");
    // Every start tag has its end tag.
    EXPECT_EQ(r.events.filter(QRegularExpression("^start ")).size(), r.events.filter(QRegularExpression("^end ")).size());
}

TEST(XMLImport, EmptyElementTellsFromStartTag)
{
    RecordingImport r;
    ASSERT_TRUE(r.ParseBytes("<?xml version=\"1.0\"?><!-- c --><?app go?><a><b/><c></c><d x=\"1\" /><e> </e><f>t</f></a>"));
    EXPECT_EQ(r.events, QStringList({"prolog 1.0 ", "comment c", "pi app go", "start a", "empty b", "start c",
                                     "end c", "empty d x=1", "start e", "end e", "start f", "content t", "end f",
                                     "end a"}));
    EXPECT_EQ(r.RootName(), "Unknown");
}

TEST(XMLImport, NeverResolvesExternalEntities)
{
    TempHome home;
    writeFileBytes(home.file("secret.txt"), "SECRET-CONTENT");
    writeFileBytes(home.file("IOFdata.dtd"), "<!ENTITY dtdent \"FROM-DTD\">");
    const QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\" [\n"
                           "<!ENTITY secret SYSTEM \"file://" + home.file("secret.txt").toUtf8() + "\">\n]>\n"
                           "<EntryList><a>&secret;</a><b>&dtdent;</b></EntryList>";
    writeFileBytes(home.file("in.xml"), doc);
    RecordingImport r;
    QString error;
    r.ParseFile(home.file("in.xml"), &error);
    EXPECT_EQ(r.RootName(), "EntryList");
    const QString all = r.events.join('\n');
    EXPECT_FALSE(all.contains("SECRET-CONTENT")) << all.toStdString();
    EXPECT_FALSE(all.contains("FROM-DTD")) << all.toStdString();
}

TEST(XMLImport, MalformedDocumentReportsTheError)
{
    RecordingImport r;
    QString error;
    EXPECT_FALSE(r.ParseBytes("<a><b></a>", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(XMLImport, DecodesTheDeclaredEncodingAndNamesTheLineOfABadByte)
{
    struct Case
    {
        const char *name;
        QByteArray doc;
        QString content; // of <b>; empty when the document must fail
        QString error;   // the end of the error text
    };
    const QByteArray body = "\n<a>\n<b>\x80 \x8a\x84\x8c \xe4</b>\n</a>\n";
    const QString windows = QString::fromUtf8("€ Š„Œ ä");
    const QString letters = QString::fromUtf8("ä \u04d0 \U00010022\U0001003d");
    const auto wide = [&](QStringConverter::Encoding encoding, bool mark) {
        QStringEncoder encode(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const bool utf32 = encoding == QStringConverter::Utf32LE || encoding == QStringConverter::Utf32BE;
        return QByteArray(encode(QString("<?xml version=\"1.0\" encoding=\"%1\"?>\n<a>\n<b>%2</b>\n</a>\n")
                                     .arg(utf32 ? "UTF-32" : "UTF-16", letters)));
    };
    const std::vector<Case> cases = {
        {"latin1 from Windows", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, windows, {}},
        {"single quotes, lower case", "<?xml version='1.0' encoding='iso-8859-1'?>" + body, windows, {}},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body, windows, {}},
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n<b>\xe2\x82\xac \xc3\xa4</b>\n</a>\n",
         QString::fromUtf8("€ ä"), {}},
        {"no declaration, byte order mark", "\xef\xbb\xbf<a>\n<b>\xc3\xa4</b>\n</a>\n", QString::fromUtf8("ä"), {}},
        {"bad utf-8 on line 5", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n<b>ok</b>\n<c>ok</c>\n<d>x \xff y</d>\n</a>\n",
         {}, "(5)"},
        {"cut sequence on line 3", "<a>\n<b>ok</b>\n<c>\xc3</c>\n</a>\n", {}, "(3)"},
        {"overlong on line 2", "<a>\n<b>\xc0\xbc</b>\n</a>\n", {}, "(2)"},
        {"ascii with a high byte on line 4", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<a>\n<b>ok</b>\n<c>\xe4</c>\n</a>\n",
         {}, "(4)"},
        // A file of 16- or 32-bit units is told by its byte-order mark or,
        // without one, by where the zero bytes of its first '<' lie.
        {"utf-32 little endian, no mark", wide(QStringConverter::Utf32LE, false), letters, {}},
        {"utf-32 big endian, no mark", wide(QStringConverter::Utf32BE, false), letters, {}},
        {"utf-32 with a mark", wide(QStringConverter::Utf32LE, true), letters, {}},
        {"utf-16 little endian, no mark", wide(QStringConverter::Utf16LE, false), letters, {}},
        {"utf-16 big endian, with a mark", wide(QStringConverter::Utf16BE, true), letters, {}},
        {"utf-32 beyond the last character on line 3", wide(QStringConverter::Utf32LE, false).replace(
             QByteArray::fromHex("d0040000"), QByteArray::fromHex("00001100")), {}, "(3)"},
        {"utf-32 cut short", wide(QStringConverter::Utf32BE, false).chopped(2), {}, "(4)"},
        {"utf-16 lone surrogate on line 3", wide(QStringConverter::Utf16LE, false).replace(
             QByteArray::fromHex("00d8"), QByteArray::fromHex("00dc")), {}, "(3)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingImport r;
        QString error;
        const bool ok = r.ParseBytes(c.doc, &error);
        if (c.content.isEmpty()) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(error.endsWith(c.error)) << error.toStdString();
            continue;
        }
        EXPECT_TRUE(ok) << error.toStdString();
        EXPECT_TRUE(r.events.contains("content " + c.content)) << r.events.join('|').toStdString();
    }
}

// An element crowded with attributes would keep the reader busy for minutes
// (each attribute is checked against all before it): it is refused as a
// damaged file, naming its line, before the reader meets it and before any
// event. What only looks like attributes (in values, comments, CDATA,
// instructions, the DOCTYPE) does not count.
TEST(XMLImport, ElementWithTooManyAttributesIsRefusedBeforeReading)
{
    const auto attributes = [](int count, const QByteArray &prefix = "a") {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += " " + prefix + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        return list;
    };
    const int limit = TXMLImport::kMaxAttributes;
    const QByteArray equals(3 * limit, '=');
    struct Case
    {
        const char *name;
        QByteArray doc;
        QString error; // the end of the error text; empty when the document reads
    };
    const std::vector<Case> cases = {
        {"at the limit", "<a" + attributes(limit) + "/>", {}},
        {"one more", "<a" + attributes(limit + 1) + "/>", "(1)"},
        {"deep in the file", "<?xml version=\"1.0\"?>\n<a>\n<b>x</b>\n<c" + attributes(20000) + ">t</c>\n</a>\n", "(4)"},
        {"namespace declarations", "<a" + attributes(limit + 1, "xmlns:n") + "/>", "(1)"},
        {"single quotes", "<a" + attributes(limit + 1).replace('"', '\'') + "/>", "(1)"},
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a" + attributes(limit + 1) + "/>", "(2)"},
        {"other code page", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<a" + attributes(limit + 1) + "/>", "(2)"},
        {"equals signs in a value", "<a v=\"" + equals + "\" w='" + equals + "'>t</a>", {}},
        {"in comment, CDATA and instruction",
         "<a><!-- <b " + equals + " --><![CDATA[<c " + equals + "]]><?p <d " + equals + "?></a>", {}},
        {"in the internal subset",
         "<!DOCTYPE a [<!ENTITY e \"<b " + equals + ">\"><!-- it's <c " + equals + " -->]><a>&e;</a>", {}},
        {"after a crowded value in an end tag", "<a></a" + equals + ">", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingImport r;
        QString error;
        const bool ok = r.ParseBytes(c.doc, &error);
        if (c.error.isEmpty()) {
            EXPECT_FALSE(error.startsWith("Element mit mehr als")) << error.toStdString();
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.startsWith(QString("Element mit mehr als %1 Attributen").arg(limit))) << error.toStdString();
        EXPECT_TRUE(error.endsWith(c.error)) << error.toStdString();
        EXPECT_TRUE(r.events.isEmpty()) << r.events.join('|').toStdString();
    }

    // UTF-16 is looked at as text, not as bytes.
    for (QStringConverter::Encoding encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
        RecordingImport r;
        QString error;
        EXPECT_FALSE(r.ParseBytes(encode(QString::fromLatin1("<a" + attributes(limit + 1) + "/>")), &error));
        EXPECT_TRUE(error.contains("Attributen")) << error.toStdString();
    }
}

// The count reads the text the reader reads. A file of 32- or 16-bit units
// is decoded first, with or without a byte-order mark: read two bytes at a
// time, a letter beyond U+FFFF in UTF-32 holds what looks like a quote or an
// equals sign, and an element of 200,000 attributes went by uncounted. The
// elements a general entity brings count at every reference to it, however
// deep it lies and however it is spelt (a character reference in an entity's
// value is markup once the entity is used); so do the characters all
// references bring, which let a file of a few hundred kilobytes make the
// reader work through millions of elements.
TEST(XMLImport, CrowdedMarkupIsCountedInEveryEncodingAndInWhatEntitiesBring)
{
    const int limit = TXMLImport::kMaxAttributes;
    const auto attributes = [](int count) {
        QString list;
        for (int i = 0; i < count; ++i)
            list += " a" + QString::number(i) + "='" + QString::number(i % 10) + "'";
        return list;
    };
    const auto wide = [](QStringConverter::Encoding encoding, bool mark, const QString &text) {
        QStringEncoder encode(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encode(text));
    };
    const QString utf32 = "<?xml version=\"1.0\" encoding=\"UTF-32\"?>\n<a";
    const QString utf16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a";
    // Attributes with a letter whose UTF-32 bytes hold 0x22 ('"') in the name
    // and in the value: read two bytes at a time, each equals sign stands
    // between quotes.
    const auto odd = [](int count) {
        const QString letter = QString::fromUtf8("\U00010022");
        QString list;
        for (int i = 0; i < count; ++i)
            list += " n" + QString::number(i) + letter + "=\"" + letter + "\"";
        return list;
    };
    // A document whose internal subset declares the entities; the body on line 3.
    const auto entities = [](const QString &declarations, const QString &body) {
        return ("<?xml version=\"1.0\"?>\n<!DOCTYPE a [" + declarations + "]>\n<a>" + body + "</a>").toUtf8();
    };
    const auto element = [&](int count) { return "<b" + attributes(count) + "/>"; };
    const auto references = [](const QString &name, qsizetype bytes) {
        const QString one = "&" + name + ";";
        return one.repeated(std::max<qsizetype>(1, bytes / one.size()));
    };
    QString empties;
    while (empties.size() < 4000)
        empties += "<b/>";

    const QString crowded = QString("Element mit mehr als %1 Attributen").arg(limit);
    const QString brought = QString("Entitäten bringen mehr als %1 Zeichen").arg(TXMLImport::kMaxEntityCharacters);
    const std::vector<ParseCase> cases = {
        {"utf-32 little endian without a mark, one more", wide(QStringConverter::Utf32LE, false, utf32 + attributes(limit + 1) + "/>"),
         crowded, "(2)"},
        {"utf-32 big endian without a mark, one more", wide(QStringConverter::Utf32BE, false, utf32 + attributes(limit + 1) + "/>"),
         crowded, "(2)"},
        {"utf-32 with a mark, one more", wide(QStringConverter::Utf32BE, true, utf32 + attributes(limit + 1) + "/>"), crowded, "(2)"},
        {"utf-16 without a mark, one more", wide(QStringConverter::Utf16LE, false, utf16 + attributes(limit + 1) + "/>"), crowded,
         "(2)"},
        {"utf-32, letters beyond U+FFFF in the names, one more",
         wide(QStringConverter::Utf32BE, false, utf32 + odd(limit + 1) + "/>"), crowded, "(2)"},
        {"utf-32, letters beyond U+FFFF in the names, at the limit",
         wide(QStringConverter::Utf32LE, false, utf32 + odd(limit) + "/>"), {}, {}},
        {"utf-32 little endian without a mark, 200,000",
         wide(QStringConverter::Utf32LE, false, utf32 + odd(200000) + "/>"), crowded, "(2)"},
        {"utf-32 big endian without a mark, 200,000",
         wide(QStringConverter::Utf32BE, false, utf32 + odd(200000) + "/>"), crowded, "(2)"},
        {"an entity's element, one more", entities("<!ENTITY e \"" + element(limit + 1) + "\">", "\n&e;"), crowded, "(4)"},
        {"an entity's element at the limit", entities("<!ENTITY e \"" + element(limit) + "\">", "&e;&e;&e;"), {}, {}},
        {"303 KB of references to an element of 450",
         entities("<!ENTITY e \"" + element(450) + "\">", references("e", 303000)), crowded, "(3)"},
        {"an element spelt with character references",
         entities("<!ENTITY e \"&#60;b" + attributes(limit + 1) + "/&#x3E;\">", "&e;"), crowded, "(3)"},
        {"an entity inside an entity",
         entities("<!ENTITY outer \"<c>&inner;</c>\"><!ENTITY inner \"" + element(300) + "\">", "&outer;"), crowded,
         "(3)"},
        {"a less-than escaped twice is text",
         entities("<!ENTITY e \"&#38;#60;b" + attributes(limit + 1) + "/>\">", "&e;"), {}, {}},
        {"a referring entity referred to by itself",
         entities("<!ENTITY e \"<c>&e;</c>\">", "&e;"), "Self-referencing entity", {}},
        {"elements of 200 attributes, 20,000 times",
         entities("<!ENTITY e \"" + element(200) + "\">", references("e", 60000)), brought, "(3)"},
        {"empty elements, four million",
         entities("<!ENTITY e \"" + empties + "\">", references("e", 3000)), brought, "(3)"},
        {"empty elements, a hundred thousand",
         entities("<!ENTITY e \"" + empties + "\">", references("e", 75)), {}, {}},
        {"a letter and a word, 100,000 references each",
         entities("<!ENTITY auml \"&#228;\"><!ENTITY amp \"&#38;#38;\"><!ENTITY ol \"OL Zimmerberg\">",
                  references("auml", 600000) + references("amp", 500000) + references("ol", 400000)),
         {}, {}},
        {"a club's name of 24 letters, 50,000 times",
         entities("<!ENTITY club \"Orientierungslaufverein \">", references("club", 300000)), {}, {}},
        {"empty elements, four million through nested entities",
         entities("<!ENTITY e \"<b/><b/><b/><b/><b/><b/><b/><b/><b/><b/>\"><!ENTITY f \"" + references("e", 300)
                      + "\"><!ENTITY g \"" + references("f", 300) + "\">",
                  references("g", 300)),
         brought, "(3)"},
    };
    expectAnswers(cases);
}

// The reader checks each declared attribute against all declared before it,
// whatever their element: an internal subset that declares more attributes
// in all than a tag may hold is refused before any event, naming the line of
// the declaration that goes over; so is a parameter-entity reference, which
// could bring in declarations the count does not see. A declared attribute
// ends in its default: a quoted value (also after #FIXED), #REQUIRED or
// #IMPLIED.
TEST(XMLImport, AttributesDeclaredInTheInternalSubsetAreCounted)
{
    const int limit = TXMLImport::kMaxAttributes;
    const auto declare = [](const QByteArray &element, int count, const QByteArray &def = "CDATA \"1\"") {
        QByteArray list = "<!ATTLIST " + element;
        for (int i = 0; i < count; ++i)
            list += " a" + QByteArray::number(i) + " " + def;
        return list + ">";
    };
    const auto spread = [&](int elements, int each) {
        QByteArray list;
        for (int e = 0; e < elements; ++e)
            list += declare("X" + QByteArray::number(e), each) + "\n";
        return list;
    };
    const auto document = [](const QByteArray &subset) {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n" + subset + "]>\n<a><X/></a>";
    };
    const QByteArray quotes(3 * limit, '\'');
    const QString declared = QString("Dokumenttyp deklariert mehr als %1 Attribute").arg(limit);
    const QString entity = "Parameter-Entität im Dokumenttyp";
    const std::vector<ParseCase> cases = {
        {"200,000 for one element", document(declare("X", 200000)), declared, "(3)"},
        {"one more than the limit", document(declare("X", limit + 1)), declared, "(3)"},
        {"at the limit", document(declare("X", limit)), {}, {}},
        {"spread over elements", document(spread(2000, 100)), declared, "(5)"},
        {"at the limit over two elements", document(declare("X", limit / 2) + declare("Y", limit / 2)), {}, {}},
        {"required and implied", document(declare("X", limit / 2 + 1, "CDATA #REQUIRED") + declare("Y", limit / 2, "(p|q) #IMPLIED")),
         declared, "(3)"},
        {"fixed counts once", document(declare("X", limit, "CDATA #FIXED '1'")), {}, {}},
        {"quotes in an entity value and a comment", document("<!ENTITY e \"" + quotes + "\"><!-- <!ATTLIST X " + quotes + " -->"
                                                              + declare("X", limit)), {}, {}},
        {"a parameter entity referred to", document("<!ENTITY % p \"<!ATTLIST X b CDATA '1'>\">\n%p;"), entity, "(4)"},
        {"a parameter entity only declared", document("<!ENTITY % p \"x\">"), {}, {}},
        {"an external subset only", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", {}, {}},
    };
    expectAnswers(cases);

    // A declared default reaches the element as its attribute.
    RecordingImport r;
    ASSERT_TRUE(r.ParseBytes(document("<!ATTLIST X sex CDATA \"F\" kind (p|q) #IMPLIED>")));
    EXPECT_TRUE(r.events.contains("empty X sex=F")) << r.events.join('|').toStdString();
}

TEST(XMLImport, TemporaryFileUniqueInTheSystemTempFolderAndDeleted)
{
    QString first;
    {
        TXMLImport a;
        TXMLImport b;
        first = a.TempFileName();
        EXPECT_NE(a.TempFileName(), b.TempFileName());
        EXPECT_EQ(QFileInfo(a.TempFileName()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_TRUE(a.TempFileName().endsWith(".txt"));
        EXPECT_TRUE(QFileInfo(a.TempFileName()).fileName().startsWith("TEMP"));
        a.WriteLine(QString::fromUtf8("M\u00fcller;\u20ac"));
        a.WriteLine("zwei");
        a.Finish();
        EXPECT_EQ(readFileBytes(a.TempFileName()), QByteArray("M\xfcller;\x80\r\nzwei\r\n"));
        // Start again empties the file and the ignored names.
        a.AddIgnoredName("Rank");
        a.Start();
        a.Finish();
        EXPECT_EQ(readFileBytes(a.TempFileName()), QByteArray());
        EXPECT_TRUE(a.IgnoredNames().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST(XMLImport, IgnoredNamesSortedWithoutCaseAndDuplicates)
{
    TXMLImport r;
    for (const char *n : {"Rank", "ccard", "rank", "CCard", "Address"})
        r.AddIgnoredName(n);
    EXPECT_EQ(r.IgnoredNames(), QStringList({"Address", "ccard", "Rank"}));
    EXPECT_TRUE(r.IsIgnoredName("RANK"));
    EXPECT_FALSE(r.IsIgnoredName("Person"));
}

} // namespace
