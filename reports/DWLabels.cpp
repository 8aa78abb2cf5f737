/*
 * Reads, writes and prints label layouts kept as .lmf ini files with the sections General, Printer
 * and FieldList. TLabelLayout::Load reads the sheet, margins, printer and default font, then
 * parses each field line with TLabelFeld. Ver chooses the older positional V97 line or the later
 * key-first line that carries a font text. Out-of-range values are clamped and collected in
 * LayoutLimits::Cuts to be reported. CalcMetrics converts the millimetre margins into pixels of
 * the shared report printer and divides the printable area into label cells. TLabelPrintOut queues
 * label breaks and texts; Print scales the fields to pixels, then fills the cells row by row and
 * page by page, drawing the fixed fields on each new label first.
 */
#include "reports/DWLabels.h"

#include "platform/widgets/Application.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/IniFile.h"
#include "reports/LayoutLimits_p.h"
#include "reports/PrintBoxes.h"
#include "reports/Printers.h"
#include "reports/RptAlign_p.h"

#include <QApplication>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace {

const QString General = QStringLiteral("General");
const QString Printer = QStringLiteral("Printer");
const QString FieldList = QStringLiteral("FieldList");

// Doubles each quote inside the text, so a"b is written as "a""b".
QString quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// The quoted text at the start of the line, doubled quotes undone; rest is
// set to the position after the separator that follows it.
bool readQuoted(const QString &line, QString &text, int &rest)
{
    // Fails when there is no closing quote, or when the closing quote is not followed by "," or
    // ";". For "a""b",5 the text is a"b and rest is 7, the position of the 5.
    if (!line.startsWith(QLatin1Char('"')))
        return false;
    QString out;
    for (int i = 1; i < line.size(); ++i) {
        if (line[i] != QLatin1Char('"')) {
            out += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
            out += QLatin1Char('"');
            ++i;
            continue;
        }
        if (i + 1 >= line.size() || (line[i + 1] != QLatin1Char(',') && line[i + 1] != QLatin1Char(';')))
            return false;
        text = out;
        rest = i + 2;
        return true;
    }
    return false;
}

bool isSeparator(QChar c) { return c == QLatin1Char(',') || c == QLatin1Char(';'); }

// Reads count numbers separated by "," or ";" from position pos on; pos is
// left after the separator behind the last one (or at the end).
bool readNumbers(const QString &line, int &pos, int count, QList<int> &numbers)
{
    for (int n = 0; n < count; ++n) {
        int end = pos;
        // A field ends at the next separator. It is trimmed, so spaces are allowed, but an empty
        // or non-numeric field fails.
        while (end < line.size() && !isSeparator(line[end]))
            ++end;
        bool ok = false;
        numbers << line.mid(pos, end - pos).trimmed().toInt(&ok);
        if (!ok)
            return false;
        // At the end of the line pos stays there, so any further numbers read would be empty and
        // fail.
        pos = end < line.size() ? end + 1 : end;
    }
    return true;
}

QString fixExtension(const QString &fileName)
{
    const QFileInfo info(fileName);
    // Only the last suffix is replaced: "a.txt" becomes "a.lmf", "a.b.c" becomes "a.b.lmf" and "a"
    // becomes "a.lmf".
    const QString base = info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".lmf");
}

int roundPx(double v) { return int(std::lround(v)); }

int fieldPosition(int mm, LayoutLimits::Cuts *cuts, const QString &where)
{
    // Without a cuts list the value is still bounded, but the cut is not recorded.
    LayoutLimits::Cuts none;
    return (cuts ? *cuts : none).bound(where, LayoutLimits::Unset, mm, LayoutLimits::LabelFieldMax);
}

} // namespace

// ---- TLabelFeld ----

QString TLabelFeld::Caption() const
{
    if (FieldNr != FixedText)
        return Text;
    return MLTranslate(Key.isEmpty() ? QStringLiteral("Text") : Key);
}

QString TLabelFeld::AsV98() const
{
    // The line reads Key,"text",FieldNr,X,Y,Width,Alignment,font. Text is written only for
    // fixed-text fields, and the font is left empty when the field uses the default.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
        .arg(Key, quoted(FieldNr == FixedText ? Text : QString()))
        .arg(FieldNr)
        .arg(X)
        .arg(Y)
        .arg(Width)
        .arg(Alignment)
        .arg(Font ? Font->toText() : QString());
}

QString TLabelFeld::AsV97() const
{
    QString text = Text;
    // V97 lines have no key, so a data field's text falls back to its translated key or its field
    // number.
    if (FieldNr != FixedText && text.isEmpty())
        text = Key.isEmpty() ? QString::number(FieldNr) : MLTranslate(Key);
    int size = 0, style = 0;
    if (Font) {
        size = Font->size;
        // Bold wins over italic: style 1 is bold, 2 italic and 0 neither, and a font with both is
        // written as 1.
        style = Font->bold ? 1 : Font->italic ? 2 : 0;
    }
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
        .arg(quoted(text))
        .arg(X)
        .arg(Y)
        .arg(Width)
        .arg(Alignment)
        .arg(FieldNr)
        .arg(size)
        .arg(style);
}

bool TLabelFeld::FromV98(const QString &line, const RptFont &defaultFont, LayoutLimits::Cuts *cuts,
                         const QString &where)
{
    // The key is everything before the first comma, so a key cannot contain a comma.
    const int comma = line.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    QString text;
    int pos = 0;
    const QString rest = line.mid(comma + 1);
    // pos counts from the start of rest, not of line.
    if (!readQuoted(rest, text, pos))
        return false;
    QList<int> n;
    if (!readNumbers(rest, pos, 5, n))
        return false;
    // Whatever follows the five numbers is the font text; if it is empty, the field uses the
    // default font.
    const QString fontText = rest.mid(pos).trimmed();
    std::optional<RptFont> font;
    if (!fontText.isEmpty()) {
        RptFont f = defaultFont;
        if (!f.fromText(fontText, cuts, where))
            return false;
        font = f;
    }
    // Members are assigned only after the whole line has parsed, so a failing line leaves the
    // field unchanged.
    Key = line.left(comma);
    Text = text;
    FieldNr = n[0];
    X = fieldPosition(n[1], cuts, where + QStringLiteral(" X"));
    Y = fieldPosition(n[2], cuts, where + QStringLiteral(" Y"));
    Width = fieldPosition(n[3], cuts, where + QStringLiteral(" Breite"));
    // Alignment is clamped to 0..2, which DrawPlainText handles as left, centre and right.
    Alignment = quint8(qBound(0, n[4], 2));
    Font = font;
    return true;
}

bool TLabelFeld::FromV97(const QString &line, const RptFont &defaultFont, LayoutLimits::Cuts *cuts,
                         const QString &where)
{
    QString text;
    int pos = 0;
    if (!readQuoted(line, text, pos))
        return false;
    QList<int> n;
    if (!readNumbers(line, pos, 7, n))
        return false;
    // A V97 line reads "text",X,Y,Width,Alignment,FieldNr,size,style.
    Key.clear();
    Text = text;
    X = fieldPosition(n[0], cuts, where + QStringLiteral(" X"));
    Y = fieldPosition(n[1], cuts, where + QStringLiteral(" Y"));
    Width = fieldPosition(n[2], cuts, where + QStringLiteral(" Breite"));
    Alignment = quint8(qBound(0, n[3], 2));
    FieldNr = n[4];
    Font.reset();
    // A size above FontSizeMax is capped, and the cap is recorded when cuts are collected.
    const int size = qMin(n[5], LayoutLimits::FontSizeMax), style = n[6];
    if (cuts && size != n[5])
        cuts->note(where + QStringLiteral(" Schriftgröße"), n[5], size);
    // Size 0 with style 0 means the default font, so Font stays empty.
    if (size > 0 || style != 0) {
        RptFont f = defaultFont;
        if (size > 0)
            f.size = size;
        // The style adds to the default font's style, so a bold default font stays bold.
        f.bold = f.bold || style == 1;
        f.italic = f.italic || style == 2;
        Font = f;
    }
    return true;
}

// ---- TLabelLayout ----

QString ReadLabelLayoutName(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return {};
    const IniFile ini(fileName);
    // A layout without a stored name is shown under its file name.
    return ini.ReadString(General, QStringLiteral("Name"), QFileInfo(fileName).fileName());
}

TLabelLayout::TLabelLayout(const QString &fileName)
    : Name(MLTranslate("Neu")), DefaultFont(CreateDefaultRptFont())
{
    if (fileName.isEmpty()) {
        // A new layout without a file still selects the printer, with an empty printer name, and
        // computes its metrics.
        SelectPrinter();
        return;
    }
    Load(QFileInfo(fileName).absoluteFilePath());
}

TLabelLayout::~TLabelLayout() = default;

// Ver is compared as a string, so any version sorting after "V97", such as "V98", uses the newer
// line format.
bool TLabelLayout::IsV98() const { return Ver.compare(QLatin1String("V97")) > 0; }

QStringList TLabelLayout::Captions() const
{
    QStringList captions;
    for (const auto &f : Fields)
        captions << f->Caption();
    return captions;
}

bool TLabelLayout::Load(const QString &fileName)
{
    // An empty argument reloads the current FileName.
    if (!fileName.isEmpty())
        FileName = fileName;
    if (FileName.isEmpty())
        return false;
    FileName = fixExtension(FileName);
    // A missing file makes the result false, but the reads below still run and set every member.
    bool ok = QFileInfo::exists(FileName);
    LayoutLimits::Cuts cuts;
    {
        const IniFile ini(FileName);
        Name = ini.ReadString(General, QStringLiteral("Name"), QFileInfo(FileName).fileName());
        Ver = ini.ReadString(General, QStringLiteral("Ver"), QStringLiteral("V97"));
        const int rows = ini.ReadInteger(General, QStringLiteral("Rows"), 1);
        const int cols = ini.ReadInteger(General, QStringLiteral("Cols"), 1);
        // The stored counts are clamped, but validity is judged on the raw values read.
        Rows = quint8(qBound(0, rows, 255));
        Cols = quint8(qBound(0, cols, 255));
        // Labels are cells of the sheet: a layout without a row or a column
        // has none and is refused rather than divided by.
        if (rows < 1 || cols < 1 || rows > 255 || cols > 255)
            ok = false;
        const auto margin = [&](const QString &key) {
            // Each margin is bounded to 0..LabelMarginMax and any cut is recorded under "General/"
            // plus its key.
            return cuts.bound(General + '/' + key, 0, ini.ReadInteger(General, key, 0), LayoutLimits::LabelMarginMax);
        };
        LR = margin(QStringLiteral("LR"));
        OR = margin(QStringLiteral("OR"));
        RR = margin(QStringLiteral("RR"));
        UR = margin(QStringLiteral("UR"));
        PrinterName = ini.ReadString(Printer, QStringLiteral("Name"), QString());
        // Orientation is clamped to 0 or 1.
        Orientation = quint8(qBound(0, ini.ReadInteger(Printer, QStringLiteral("Orientation"), 0), 1));
        RptFont font = CreateDefaultRptFont();
        const QString fontText = ini.ReadString(General, QStringLiteral("DefaultFont"), QString());
        if (!fontText.isEmpty())
            font.fromText(fontText, &cuts, General + QStringLiteral("/DefaultFont"));
        DefaultFont = font;

        Fields.clear();
        // The line format is decided from Ver, which has just been read, before any field line is
        // parsed.
        const bool v98 = IsV98();
        int fields = 0;
        for (const auto &[key, value] : ini.ReadSectionValues(FieldList)) {
            if (value.isEmpty())
                continue;
            // Fields past the bound are counted, not read.
            if (++fields > LayoutLimits::LabelFieldsMax)
                continue;
            auto field = std::make_unique<TLabelFeld>();
            const QString where = FieldList + '/' + key;
            // A failing line is dropped and makes the load fail, but the lines that parsed are
            // kept.
            if (v98 ? field->FromV98(value, DefaultFont, &cuts, where) : field->FromV97(value, DefaultFont, &cuts, where))
                Fields.push_back(std::move(field));
            else
                ok = false;
        }
        if (fields > LayoutLimits::LabelFieldsMax)
            cuts.note(FieldList + QStringLiteral(" Felder"), fields, LayoutLimits::LabelFieldsMax);
    }
    // Cuts are reported even when the load fails.
    LayoutLimits::ReportCuts(FileName, cuts);
    // An empty FileName is how callers such as the print dialog recognise a failed load.
    if (!ok)
        FileName.clear();
    // The printer and metrics are set up again whether or not the load succeeded.
    SelectPrinter();
    return ok;
}

void TLabelLayout::Save(const QString &fileName)
{
    if (fileName.isEmpty() && FileName.isEmpty())
        return;
    // Saving under a new name also makes it the layout's FileName, with the extension forced to
    // .lmf.
    FileName = fixExtension(fileName.isEmpty() ? FileName : fileName);
    IniFile ini(FileName);
    // The three sections are erased first, so fields that were removed do not linger in the file.
    ini.EraseSection(General);
    ini.EraseSection(Printer);
    ini.EraseSection(FieldList);
    ini.WriteString(General, QStringLiteral("Name"), Name);
    ini.WriteString(General, QStringLiteral("Ver"), Ver);
    ini.WriteInteger(General, QStringLiteral("Rows"), Rows);
    ini.WriteInteger(General, QStringLiteral("Cols"), Cols);
    ini.WriteString(General, QStringLiteral("DefaultFont"), DefaultFont.toText());
    ini.WriteInteger(General, QStringLiteral("LR"), LR);
    ini.WriteInteger(General, QStringLiteral("OR"), OR);
    ini.WriteInteger(General, QStringLiteral("RR"), RR);
    ini.WriteInteger(General, QStringLiteral("UR"), UR);
    ini.WriteString(Printer, QStringLiteral("Name"), PrinterName);
    ini.WriteInteger(Printer, QStringLiteral("Orientation"), Orientation);

    // Top to bottom, then left to right, as a reader of the file expects them.
    std::vector<std::pair<QString, const TLabelFeld *>> sorted;
    for (const auto &f : Fields)
        sorted.emplace_back(QStringLiteral("%1%2").arg(f->Y, 12).arg(f->X, 12), f.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const bool v98 = IsV98();
    // Fields are written as Field0, Field1 and so on, in the sorted order.
    for (size_t i = 0; i < sorted.size(); ++i)
        ini.WriteString(FieldList, QStringLiteral("Field%1").arg(i), v98 ? sorted[i].second->AsV98()
                                                                        : sorted[i].second->AsV97());
    ini.UpdateFile();
}

void TLabelLayout::SelectPrinter()
{
    SelectReportPrinter(ReportPrinter(), PrinterName, Orientation);
    CalcMetrics();
}

void TLabelLayout::CalcMetrics()
{
    QPrinter &p = ReportPrinter();
    const QRect page = p.pageRect(QPrinter::DevicePixel).toRect();
    const QRect paper = p.paperRect(QPrinter::DevicePixel).toRect();
    const QRectF mm = p.pageRect(QPrinter::Millimeter);
    // Pixels per millimetre come from the printable area; if its size in millimetres is zero, the
    // factor falls back to 1.0.
    PixelsPerMMX = mm.width() > 0 ? page.width() / mm.width() : 1.0;
    PixelsPerMMY = mm.height() > 0 ? page.height() / mm.height() : 1.0;
    // Layout margins are measured from the paper edge, while drawing starts at the printable area.
    // The printer's own unprintable edge is therefore subtracted. For example, LR=10 mm at 11.81
    // px/mm gives 118 px, and with an offset of 50 px LeftMargin is 68.
    const int offsetX = page.left() - paper.left();
    const int offsetY = page.top() - paper.top();
    LeftMargin = qMax(0, roundPx(LR * PixelsPerMMX) - offsetX);
    TopMargin = qMax(0, roundPx(OR * PixelsPerMMY) - offsetY);
    RightMargin = qMax(0, roundPx(RR * PixelsPerMMX) - (paper.width() - page.width() - offsetX));
    BottomMargin = qMax(0, roundPx(UR * PixelsPerMMY) - (paper.height() - page.height() - offsetY));
    PrintWidth = page.width() - LeftMargin - RightMargin;
    PrintHeight = page.height() - TopMargin - BottomMargin;
    // Integer division: any remainder of the printable area stays unused at the right or bottom.
    LabelWidth = Cols > 0 ? PrintWidth / Cols : 0;
    LabelHeight = Rows > 0 ? PrintHeight / Rows : 0;
}

// ---- TLabelPrintOut ----

struct TLabelPrintOut::PlainGlyphs
{
    QFont font;
    QRawFont raw;
    // Per-character caches for codes 0..255, indexed by the character's UTF-16 value and filled on
    // first use.
    std::array<quint32, 256> glyph{};
    std::array<qreal, 256> advance{};
    std::array<bool, 256> known{};
};

TLabelPrintOut::TLabelPrintOut(const QString &title, TLabelLayout &layout)
    : m_title(title), m_layout(layout)
{
    // These pointers reach the layout's own fields, so ScaleFields converts the layout's X, Y and
    // Width from millimetres to pixels.
    for (const auto &f : layout.Fields)
        m_fields << f.get();
}

TLabelPrintOut::~TLabelPrintOut() = default;

// NextLabel in the field slot marks a label break; the "NL" text is not drawn.
void TLabelPrintOut::NewLabel() { m_queue.append({QStringLiteral("NL"), NextLabel}); }

void TLabelPrintOut::SetField(const QString &text, int fieldNr, int occurrence)
{
    // An occurrence of zero or below queues the text for every field with that number; n queues it
    // only for the n-th such field.
    int found = 0;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->FieldNr != fieldNr)
            continue;
        ++found;
        if (occurrence <= 0) {
            m_queue.append({text, i});
        } else if (found == occurrence) {
            m_queue.append({text, i});
            return;
        }
    }
}

// The font size is converted at the printer's resolution.
void TLabelPrintOut::UseFont(const RptFont &font) { m_painter->setFont(font.toQFont(m_printer->resolution())); }

void TLabelPrintOut::ScaleFields()
{
    const int w = m_layout.LabelWidth, h = m_layout.LabelHeight;
    bool misfit = false;
    for (TLabelFeld *f : m_fields) {
        // FullWidth is checked before Width is overwritten with pixels.
        const bool fullWidth = f->Width == TLabelFeld::FullWidth;
        f->X = roundPx(f->X * m_layout.PixelsPerMMX);
        f->Width = roundPx(f->Width * m_layout.PixelsPerMMX);
        f->Y = roundPx(f->Y * m_layout.PixelsPerMMY);
        // A field that starts inside the label but runs past its right edge is cut to the edge,
        // with a warning unless it was full width. A field starting right of or below the label
        // gets Width -1, which every drawing path skips.
        if (f->X < w && f->X + f->Width > w) {
            f->Width = w - f->X;
            misfit = misfit || !fullWidth;
        } else if (f->X >= w || f->Y >= h) {
            f->Width = -1;
            misfit = true;
        }
    }
    if (misfit)
        MsgDialog("Warnung",
                  "Einige Felder passen nicht auf das verwendete Etikett.\\\\n"
                  "Überprüfen Sie bitte ggf. die Druckereinstellung und das Layout.",
                  MsgDlgType::Warning, true, {ModalResult::OK});
}

void TLabelPrintOut::DrawText(const TLabelFeld &field, QString text, bool styleMarks)
{
    if (field.Width < 0)
        return;
    // A field uses its own font if it has one, otherwise the layout's default font.
    RptFont font = field.Font ? *field.Font : m_layout.DefaultFont;
    RptStyles styles;
    if (styleMarks)
        styles = ExtractStyleChars(text);
    // The painter's font is switched only when needed and set back to the default afterwards.
    // Between fields the painter therefore always holds the default font.
    const bool ownFont = field.Font.has_value() || styles.any();
    if (ownFont)
        UseFont(WithStyles(font, styles));
    const int left = m_x + field.X;
    const int baseline = m_y + field.Y;
    if (!DrawPlainText(left, baseline, field, text)) {
        const QFontMetrics fm = m_painter->fontMetrics();
        // The rectangle runs from one font height above the baseline to its descent below it. With
        // AlignBottom the text sits on the field's Y line, as in the fast path.
        const int bottom = baseline + fm.descent();
        const int top = baseline - fm.height();
        m_painter->drawText(QRect(left, top, field.Width, bottom - top),
                            Qt::AlignBottom | Qt::TextSingleLine | alignFlags(field.Alignment), text);
    }
    if (ownFont)
        UseFont(m_layout.DefaultFont);
}

TLabelPrintOut::PlainGlyphs &TLabelPrintOut::GlyphsOfFont()
{
    const QFont &font = m_painter->font();
    // Fonts are cached in a list searched by equality, so each distinct font resolves its glyphs
    // once per printout.
    for (const auto &g : m_glyphs)
        if (g->font == font)
            return *g;
    auto g = std::make_unique<PlainGlyphs>();
    g->font = font;
    g->raw = QRawFont::fromFont(font);
    m_glyphs.push_back(std::move(g));
    return *m_glyphs.back();
}

// Label texts are short single lines printed by the ten thousand: a text of
// Latin-1 letters takes its glyphs straight from the font's character map
// (without pair kerning) instead of going through the text layout engine,
// which shaped every text anew and took most of the time of a big run. A
// text with other characters, one the font lacks or one with underline or
// strike-out is left to the layout engine: false. A text wider than its
// field is cut at the field's edges, as the layout engine cuts it.
bool TLabelPrintOut::DrawPlainText(int left, int baseline, const TLabelFeld &field, const QString &text)
{
    const QFont &font = m_painter->font();
    if (font.underline() || font.strikeOut())
        return false;
    PlainGlyphs &g = GlyphsOfFont();
    if (!g.raw.isValid())
        return false;
    QList<quint32> glyphs(text.size());
    QList<QPointF> positions(text.size());
    qreal width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Control characters, the range 0x7f..0x9f and anything beyond Latin-1 go to the layout
        // engine.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0xff)
            return false;
        if (!g.known[c]) {
            const QList<quint32> one = g.raw.glyphIndexesForString(QString(QChar(c)));
            // Glyph index 0 marks a character the font lacks; it is cached too, so later texts
            // fall back without asking the font again.
            const quint32 glyph = one.isEmpty() ? 0 : one.first();
            g.glyph[c] = glyph;
            g.advance[c] = glyph ? g.raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x() : 0;
            g.known[c] = true;
        }
        if (g.glyph[c] == 0)
            return false;
        glyphs[i] = g.glyph[c];
        positions[i] = QPointF(width, 0);
        width += g.advance[c];
    }
    // A centred or right-aligned text that ends in a space is also left to the layout engine.
    if (field.Alignment != 0 && text.endsWith(QLatin1Char(' ')))
        return false;
    if (text.isEmpty())
        return true;
    qreal x = left;
    // For a 100 px field and a 60 px text, right alignment starts at left+40 and centring at
    // left+20.
    if (field.Alignment == 2)
        x += field.Width - width;
    else if (field.Alignment == 1)
        x += (field.Width - width) / 2;
    QGlyphRun run;
    run.setRawFont(g.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // Clipping applies only when the text overflows the field; save and restore limit the clip to
    // this one run.
    const bool cut = width > field.Width;
    if (cut) {
        const QFontMetrics fm = m_painter->fontMetrics();
        m_painter->save();
        m_painter->setClipRect(QRect(left, baseline - fm.height(), field.Width, fm.height() + fm.descent()),
                               Qt::IntersectClip);
    }
    m_painter->drawGlyphRun(QPointF(x, baseline), run);
    if (cut)
        m_painter->restore();
    return true;
}

void TLabelPrintOut::DrawFixedFields()
{
    for (const TLabelFeld *f : m_fields) {
        if (f->FieldNr == TLabelFeld::Line) {
            if (f->Width < 0)
                continue;
            // The line is drawn centred on the field's Y, shifted up by half the pen width.
            const int y = m_y + f->Y - m_lineWidth / 2;
            m_painter->drawLine(m_x + f->X, y, m_x + f->X + f->Width, y);
        } else if (f->FieldNr == TLabelFeld::FixedText) {
            DrawText(*f, f->Text, false);
        }
    }
}

void TLabelPrintOut::StartNextLabel()
{
    ++m_col;
    // Columns advance first, then rows, then pages. On a 2-column, 3-row sheet the 7th label opens
    // page 2 at row 1, column 1.
    if (m_col > m_layout.Cols) {
        ++m_row;
        m_col = 1;
    }
    if (m_row > m_layout.Rows) {
        m_printer->newPage();
        // The default font is set on the painter again after starting the new page.
        UseFont(m_layout.DefaultFont);
        m_row = 1;
        m_col = 1;
    }
    m_x = (m_col - 1) * m_layout.LabelWidth + m_layout.LeftMargin;
    m_y = (m_row - 1) * m_layout.LabelHeight + m_layout.TopMargin;
    DrawFixedFields();
}

bool TLabelPrintOut::Print()
{
    // This check comes before anything touches the printer, so a layout without cells prints
    // nothing.
    if (m_layout.Rows < 1 || m_layout.Cols < 1) {
        ShowError("Das Layout konnte nicht geladen werden.");
        return false;
    }
    // A queue without labels would only feed an empty sheet: nothing is
    // asked and nothing written.
    if (m_queue.isEmpty())
        return true;
    // The printer is shared with the reports: the layout's printer and sheet
    // are set up again, whatever printed last.
    m_layout.SelectPrinter();
    QPrinter &printer = ReportPrinter();
    if (!CheckPrinterAvailable(printer))
        return false;
    m_printer = &printer;
    const QString printerName = ReportPrinterName(printer);
    std::unique_ptr<TPrintBox> box(new TPrintBox(DialogOwner(), m_title, printerName));
    box->setWindowModality(Qt::ApplicationModal);
    if (ShowPrintBox)
        ShowAndPaint(box.get());

    printer.setDocName(m_title);
    TPrintHeap heap;
    QPainter painter;
    if (!BeginPrintJob(painter, printer)) {
        ShowError("Der Drucker kann nicht benutzt werden.");
        m_printer = nullptr;
        return false;
    }
    box->SetPrinting(true);
    m_painter = &painter;
    UseFont(m_layout.DefaultFont);
    // The line width is one sixteenth of the default font's height, at least 1 px; a 48 px font
    // gives 3 px.
    m_lineWidth = qMax(1, roundPx(painter.fontMetrics().height() / 16.0));
    // Scaling happens after the metrics have been set up again for the layout's printer.
    ScaleFields();
    painter.setPen(QPen(Qt::black, m_lineWidth, Qt::SolidLine));
    painter.setBackgroundMode(Qt::TransparentMode);

    // m_col starts at 0, so the first NextLabel moves to column 1 of row 1.
    m_col = 0;
    m_row = 1;
    m_x = m_layout.LeftMargin;
    m_y = m_layout.TopMargin;
    for (const Entry &e : std::as_const(m_queue)) {
        if (e.field == NextLabel)
            StartNextLabel();
        else if (e.field >= 0 && e.field < m_fields.size())
            DrawText(*m_fields[e.field], e.text, true);
    }

    // The box's abort flag is read once the whole queue has been drawn. An aborted job is
    // discarded with printer.abort before the painter ends.
    const bool aborted = box->Aborted();
    if (aborted)
        printer.abort();
    const bool finished = painter.end();
    box->SetPrinting(false);
    m_painter = nullptr;
    m_printer = nullptr;
    // The result is true only when the painter ended the job and it was not aborted.
    return finished && !aborted;
}
