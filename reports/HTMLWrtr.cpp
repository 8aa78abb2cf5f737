/*
 * Implements THTMLWriter, which writes one HTML file through a sequence of Begin, Write, Start and
 * End calls while tracking where in the document it is. BeginFile resets every state flag and
 * opens Filename. WriteTitle and WriteBody emit the head, which startHead writes once and only
 * when first needed. The Start/End pairs push and pop element names on m_tags, and EndFile checks
 * that everything was closed before it writes the closing tags and closes the file. All output
 * goes through write, which throws EFileWriteError on a failed or short write; error and warning
 * throw only when their bit is set in Errors, and otherwise the call carries on.
 */
#include "reports/HTMLWrtr.h"

#include "platform/Win1252.h"

#include <array>

namespace {

// Indexed by the THTMLStyle number, so the order must match the enum from hsBold = 0 to hsCenter =
// 23; StyleName looks a name up purely by that number.
const std::array<const char *, 24> kStyleNames = {
    "b",   "i",   "u",    "tt",  "em",   "strong", "code",  "samp", "kbd", "cite",    "dfn", "var",
    "blockquote", "blink", "nobr", "sup", "sub", "ins", "del", "small", "big", "address", "pre", "center"};

// Throughout the writer clNone means the colour attribute is left out of the tag.
bool given(TColor c) { return c != clNone; }

} // namespace

THTMLWriter::~THTMLWriter()
{
    if (m_file.isOpen())
        m_file.close();
}

QString THTMLWriter::StyleName(THTMLStyle style) { return QString::fromLatin1(kStyleNames[size_t(style)]); }

// Gives an uppercase six-digit hex triplet with each component zero padded to two digits, e.g. red
// 255, green 128, blue 0 gives "#FF8000" and a component of 10 gives "0A".
QString THTMLWriter::ColorText(TColor color)
{
    const QColor c = ColorToQColor(color);
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QChar('0'))
        .arg(c.green(), 2, 16, QChar('0'))
        .arg(c.blue(), 2, 16, QChar('0'))
        .toUpper();
}

QByteArray THTMLWriter::encode(const QString &text) { return Win1252::encode(text); }

// Throws if the file never opened or if fewer bytes were written than given, so a full disk is
// reported at the write that failed rather than only at EndFile.
void THTMLWriter::write(const QByteArray &bytes)
{
    if (m_openFailed || !m_file.isOpen())
        throw EFileWriteError(Filename);
    if (m_file.write(bytes) != bytes.size())
        throw EFileWriteError(Filename);
}

// Throws only when erErrors is set in Errors; otherwise the caller goes on, e.g. EndFont still
// writes its closing tag after a failed check.
void THTMLWriter::error(int number, const QString &message) const
{
    if (Errors & erErrors)
        throw EHTMLError(number, message);
}

// kind is one of the THTMLError bits. Each caller writes its tag before calling this, so a thrown
// warning leaves the complete tag already in the file.
void THTMLWriter::warning(int kind, const QString &message, const QString &tag) const
{
    if (Errors & kind)
        throw EHTMLWarning(message, tag);
}

// A file still open from a previous document is closed first, so one writer can produce several
// files in turn. A failure to open is only remembered here and is raised as EFileWriteError by the
// first write.
void THTMLWriter::BeginFile()
{
    if (m_file.isOpen())
        m_file.close();
    m_contentTypeWritten = m_headWritten = m_inHead = m_titleWritten = false;
    m_inBody = m_inMap = m_inForm = m_fileIncluded = false;
    m_tableDepth = 0;
    m_tags.clear();
    m_file.setFileName(Filename);
    m_openFailed = !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// The CGI Content-type header is written at most once per file and only when IncludeMIMEType is
// set; the meta tag declares windows-1252 to match the bytes produced by encode.
void THTMLWriter::startHead()
{
    if (m_headWritten)
        error(1, QStringLiteral("Already written the head"));
    if (IncludeMIMEType && !m_contentTypeWritten) {
        writeText(QStringLiteral("Content-type: text/html\r\n\r\n"));
        m_contentTypeWritten = true;
    }
    writeLine(QStringLiteral("<html>\r\n<head>"));
    writeLine(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"));
    m_headWritten = true;
    m_inHead = true;
}

// Starts the head itself when needed, so the title can be the first thing written after BeginFile.
// With erErrors set, the first failing check in this order throws and nothing is written.
void THTMLWriter::WriteTitle(const QString &text)
{
    if (!m_headWritten)
        startHead();
    if (m_inBody)
        error(2, QStringLiteral("Tag not allowed in body block"));
    if (m_inMap)
        error(3, QStringLiteral("Tag not allowed in map definition"));
    if (m_tableDepth > 0)
        error(4, QStringLiteral("Tag not allowed in table"));
    if (m_inForm)
        error(5, QStringLiteral("Tag not allowed in form"));
    if (m_titleWritten)
        error(6, QStringLiteral("Can only have one title"));
    if (text.isEmpty())
        error(7, QStringLiteral("No title text supplied"));
    writeLine(QStringLiteral("<title>") + text + QStringLiteral("</title>"));
    m_titleWritten = true;
}

void THTMLWriter::WriteBody(const QString &background, TColor bgcolor, bool fixed, TColor alink, TColor vlink,
                            TColor link, TColor text)
{
    // Without a head, the default title "Home page" is written, which also starts the head. With a
    // head but no title, m_titleWritten stays false and EndFile reports a missing title unless a
    // file was included.
    if (!m_headWritten)
        WriteTitle(QStringLiteral("Home page"));
    m_inHead = false;
    m_inBody = true;
    QString tag = QStringLiteral("<body");
    if (!background.isEmpty())
        tag += QStringLiteral(" background=\"%1\"").arg(background);
    if (given(bgcolor))
        tag += " bgcolor=" + ColorText(bgcolor);
    if (given(text))
        tag += " text=" + ColorText(text);
    if (given(link))
        tag += " link=" + ColorText(link);
    if (given(vlink))
        tag += " vlink=" + ColorText(vlink);
    if (given(alink))
        tag += " alink=" + ColorText(alink);
    if (fixed)
        tag += QStringLiteral(" bgproperties=fixed");
    tag += '>';
    // The head is closed before the body tag is written, and the warnings come only after both are
    // in the file.
    writeText(QStringLiteral("</head>\r\n"));
    writeLine(tag);
    if (given(bgcolor) || given(text) || given(link) || given(vlink) || given(alink))
        warning(erNetscape, QStringLiteral("BGCOLOR, TEXT, LINK, VLINK, ALINK are Netscape extensions"), tag);
    if (fixed)
        warning(erIExplorer, QStringLiteral("BGPROPERTIES=FIXED is IExplorer extension"), tag);
    if (!background.isEmpty())
        warning(erHTML3, QStringLiteral("BACKGROUND is HTML 3.0 extension"), tag);
}

// Shared precondition of the elements that belong in the body.
void THTMLWriter::refuseInHeadOrMap() const
{
    if (m_inHead)
        error(8, QStringLiteral("Tag not allowed in head block"));
    if (m_inMap)
        error(3, QStringLiteral("Tag not allowed in map definition"));
}

// With a null text only the opening tag is returned (StartFont relies on this); otherwise the text
// is wrapped together with its closing tag, and an empty but non-null text still gets the pair.
// Example: size 2, sign '+', no face or colour gives "<font size=+2>".
QString THTMLWriter::FontText(const QString &text, int size, char sign, TColor color, const QString &face)
{
    QString tag = QStringLiteral("<font");
    if (size > 0) {
        tag += QStringLiteral(" size=");
        if (sign == '-' || sign == '+')
            tag += QChar::fromLatin1(sign);
        tag += QString::number(size);
    }
    if (!face.isEmpty())
        tag += QStringLiteral(" face=\"%1\"").arg(face);
    if (given(color))
        tag += " color=" + ColorText(color);
    tag += '>';
    return text.isNull() ? tag : tag + text + QStringLiteral("</font>");
}

// "font" is pushed before the tag is written so that EndFont can check the nesting.
void THTMLWriter::StartFont(int size, char sign, TColor color, const QString &face)
{
    refuseInHeadOrMap();
    m_tags.append(QStringLiteral("font"));
    const QString tag = FontText(QString(), size, sign, color, face);
    writeText(tag);
    if (size > 0)
        warning(erNetscape, QStringLiteral("FONT : SIZE is Netscape extension"), tag);
    if (!face.isEmpty() || given(color))
        warning(erIExplorer, QStringLiteral("FONT : FACE, COLOR are IExplorer extensions"), tag);
}

// m_tags is used as a stack of open element names. Closing a name that is nowhere in the stack is
// error 9; one that is open but not on top is error 10. The name is popped only when it is on top,
// so with errors off a mis-nested close leaves the stack as it is and EndFile later reports
// unclosed tags.
void THTMLWriter::closeTag(const QString &name)
{
    if (!isOpen(name))
        error(9, QStringLiteral("Closing non-existent ") + name);
    else if (m_tags.last() != name)
        error(10, QStringLiteral("Unclosed tags found when closing ") + name);
    if (!m_tags.isEmpty() && m_tags.last() == name)
        m_tags.removeLast();
}

void THTMLWriter::EndFont()
{
    closeTag(QStringLiteral("font"));
    writeText(QStringLiteral("</font>"));
}

// isOpen searches the whole stack, not only its top, so a style can never be nested anywhere
// inside itself.
void THTMLWriter::StartStyle(THTMLStyle style)
{
    refuseInHeadOrMap();
    const QString name = StyleName(style);
    if (isOpen(name))
        error(11, QStringLiteral("Effect ") + name + QStringLiteral(" already being applied"));
    m_tags.append(name);
    const QString tag = '<' + name + '>';
    writeText(tag);
    switch (style) {
    case hsBlink: case hsNobr: case hsCenter:
        warning(erNetscape, name + QStringLiteral(" is Netscape extension"), tag);
        break;
    case hsUnderline: case hsDfn: case hsSup: case hsSub: case hsIns: case hsDel: case hsSmall: case hsBig:
        warning(erHTML3, name + QStringLiteral(" is HTML 3.0 extension"), tag);
        break;
    default:
        break;
    }
}

void THTMLWriter::EndStyle(THTMLStyle style)
{
    const QString name = StyleName(style);
    closeTag(name);
    writeText(QStringLiteral("</") + name + '>');
}

// Static and unchecked: returns the element around text without touching m_tags or the file.
QString THTMLWriter::StyledText(THTMLStyle style, const QString &text)
{
    const QString name = StyleName(style);
    return '<' + name + '>' + text + QStringLiteral("</") + name + '>';
}

// Only returns the anchor; the caller writes it, e.g. with WriteText. At least one of url and name
// must be given, e.g. url "a.htm" with text "Next" gives <a href="a.htm">Next</a>.
QString THTMLWriter::LinkText(const QString &text, const QString &url, const QString &name) const
{
    if (url.isEmpty() && name.isEmpty())
        error(12, QStringLiteral("No URL or name supplied"));
    QString tag = QStringLiteral("<a");
    if (!url.isEmpty())
        tag += QStringLiteral(" href=\"%1\"").arg(url);
    if (!name.isEmpty())
        tag += QStringLiteral(" name=\"%1\"").arg(name);
    return tag + '>' + text + QStringLiteral("</a>");
}

// m_tableDepth counts open tables alongside m_tags, and WriteTitle, WriteCell and EndFile test it.
// The erHTML3 warning is raised for every table.
void THTMLWriter::StartTable(int border, int width, const QString &captionAlign, const QString &captionVAlign,
                             const QString &caption, TColor bgcolor, TColor bordercolor, TColor bordercolorlight,
                             TColor bordercolordark, int cellpadding, int cellspacing)
{
    refuseInHeadOrMap();
    ++m_tableDepth;
    m_tags.append(QStringLiteral("table"));
    QString tag = QStringLiteral("<table border=") + QString::number(border);
    // A negative width means percent: -80 gives " width=80%", while 600 gives " width=600".
    if (width != 0)
        tag += QStringLiteral(" width=") + (width < 0 ? QString::number(-width) + '%' : QString::number(width));
    if (cellspacing > 0)
        tag += QStringLiteral(" cellspacing=") + QString::number(cellspacing);
    if (cellpadding > 0)
        tag += QStringLiteral(" cellpadding=") + QString::number(cellpadding);
    if (given(bgcolor))
        tag += " bgcolor=" + ColorText(bgcolor);
    if (given(bordercolor))
        tag += " bordercolor=" + ColorText(bordercolor);
    if (given(bordercolorlight))
        tag += " bordercolorlight=" + ColorText(bordercolorlight);
    if (given(bordercolordark))
        tag += " bordercolordark=" + ColorText(bordercolordark);
    tag += '>';
    // The caption goes on the same written line, directly after the table tag.
    if (!caption.isEmpty()) {
        tag += QStringLiteral("<caption");
        if (!captionAlign.isEmpty())
            tag += QStringLiteral(" align=") + captionAlign;
        if (!captionVAlign.isEmpty())
            tag += QStringLiteral(" valign=") + captionVAlign;
        tag += '>' + caption + QStringLiteral("</caption>");
    }
    writeLine(tag);
    warning(erHTML3, QStringLiteral("TABLE is HTML 3.0 extension"), tag);
    if (border > 0 || cellpadding > 0 || cellspacing > 0)
        warning(erNetscape, QStringLiteral("BORDER, CELLPADDING, CELLSPACING are Netscape extensions"), tag);
    if (given(bgcolor) || given(bordercolor) || given(bordercolorlight) || given(bordercolordark))
        warning(erIExplorer,
                QStringLiteral("BGCOLOR, BORDERCOLOR, BORDERCOLORLIGHT, BORDERCOLORDARK are IExplorer extensions"), tag);
    if (width != 0)
        warning(erNetscape, QStringLiteral("WIDTH is Netscape extension"), tag);
}

// The depth is never taken below zero, even after a failed close with errors switched off.
void THTMLWriter::EndTable()
{
    closeTag(QStringLiteral("table"));
    if (m_tableDepth > 0)
        --m_tableDepth;
    writeLine(QStringLiteral("</table>"));
}

// A row must sit directly inside a table: the top of the stack must be "table", so a row opened
// inside another open row is refused.
void THTMLWriter::StartRow(const QString &align, const QString &valign, TColor bgcolor)
{
    if (m_tags.isEmpty() || m_tags.last() != QLatin1String("table"))
        error(13, QStringLiteral("Table rows can only appear within a table"));
    m_tags.append(QStringLiteral("tr"));
    QString tag = QStringLiteral("<tr");
    if (!align.isEmpty())
        tag += QStringLiteral(" align=") + align;
    if (!valign.isEmpty())
        tag += QStringLiteral(" valign=") + valign;
    if (given(bgcolor))
        tag += " bgcolor=" + ColorText(bgcolor);
    writeLine(tag + '>');
}

void THTMLWriter::EndRow()
{
    closeTag(QStringLiteral("tr"));
    writeLine(QStringLiteral("</tr>"));
}

// Cells are not pushed on the stack; each is written whole on one line. A rowspan, colspan or
// width of zero leaves that attribute out.
void THTMLWriter::WriteCell(const QString &text, int rowspan, int colspan, const QString &align,
                            const QString &valign, int width, TColor bgcolor)
{
    if (m_tableDepth == 0)
        error(14, QStringLiteral("Table cells can only appear within a table"));
    if (m_tags.isEmpty() || m_tags.last() != QLatin1String("tr"))
        error(15, QStringLiteral("Table cell must occur within a table row"));
    QString tag = QStringLiteral("<td");
    if (rowspan > 0)
        tag += QStringLiteral(" rowspan=") + QString::number(rowspan);
    if (colspan > 0)
        tag += QStringLiteral(" colspan=") + QString::number(colspan);
    if (!align.isEmpty())
        tag += QStringLiteral(" align=") + align;
    if (!valign.isEmpty())
        tag += QStringLiteral(" valign=") + valign;
    if (width != 0)
        tag += QStringLiteral(" width=") + (width < 0 ? QString::number(-width) + '%' : QString::number(width));
    if (given(bgcolor))
        tag += " bgcolor=" + ColorText(bgcolor);
    writeLine(tag + '>' + text + QStringLiteral("</td>"));
}

// A cell with no spans, alignment, width or colour.
void THTMLWriter::WriteSimpleCell(const QString &text) { WriteCell(text, 0, 0, QString(), QString(), 0); }

void THTMLWriter::WriteRule()
{
    refuseInHeadOrMap();
    writeLine(QStringLiteral("<hr>"));
}

// The text is encoded but not escaped, so any markup in it is written as markup; HTMLEscape is for
// text that is not markup.
void THTMLWriter::WriteText(const QString &text) { writeText(text); }

// Lines are split on LF, the empty piece after a final newline is dropped, and each line's
// trailing CR is removed before CRLF is appended, so LF and CRLF files both come out with CRLF. A
// missing file is error 16, and with errors off it is skipped.
void THTMLWriter::IncludeFile(const QString &fileName)
{
    QFile in(fileName);
    if (!in.exists() || !in.open(QIODevice::ReadOnly)) {
        error(16, QStringLiteral("File ") + fileName + QStringLiteral(" doesn't exist"));
        return;
    }
    // The file is already Windows-1252 text: its lines are copied byte for byte.
    QByteArray bytes = in.readAll();
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        write(line + "\r\n");
    }
    // After an include, EndFile neither requires a title nor writes the closing body and html
    // tags.
    m_fileIncluded = true;
}

// All checks run before anything more is written. Errors that only show up when the file is
// closed, such as a failed flush, are checked after close and raise EFileWriteError.
void THTMLWriter::EndFile()
{
    if (!m_titleWritten && !m_fileIncluded)
        error(17, QStringLiteral("No title for this document"));
    if (m_inForm)
        error(18, QStringLiteral("Form not closed at end of document"));
    if (m_tableDepth > 0)
        error(19, QStringLiteral("Table(s) not closed at end of document"));
    if (!m_tags.isEmpty())
        error(20, QStringLiteral("Unclosed tags found at end of document"));
    m_inBody = false;
    if (!m_fileIncluded)
        writeLine(QStringLiteral("</body>\r\n</html>"));
    if (m_file.isOpen()) {
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            throw EFileWriteError(Filename);
    }
}

// A surrogate pair becomes one reference holding the full code point, e.g. U+1F600 gives
// "&#128512;". Any other character that Windows-1252 cannot encode (fromUnicode below zero)
// becomes "&#n;" with its UTF-16 value, e.g. U+2192 gives "&#8594;". Double quotes are left as
// they are.
QString HTMLEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        default:
            if (Win1252::fromUnicode(c) < 0)
                out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                out += c;
        }
    }
    return out;
}
