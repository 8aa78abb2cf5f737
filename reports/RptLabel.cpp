/*
 * Reads and writes report layout columns as layout-file lines, and gives lists of columns the
 * lookups and measurements the preview and printing need. A column line is parsed left to right:
 * the key up to the first comma, two quoted captions, five numbers, and the remaining text as a
 * font; AsString writes the same order. TRptLabelListe keeps captions and columns as parallel
 * lists, finds columns by field id and occurrence, and computes character counts, edges, print row
 * heights and the room a cell's text may take. Row texts are tab-separated cells, each followed by
 * a tab, and PutTabField and SplitCells depend on that.
 */
#include "reports/RptLabel.h"

#include "core/MLTranslator.h"
#include "reports/LayoutLimits_p.h"
#include "reports/RptMetrics.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

void TRptLabel::SetFont(const RptFont *font)
{
    if (font)
        Font = *font;
    else
        Font.reset();
}

// Order: fixed captions for ids 0 and 56, then the translation of Key, then of TitleKey, then
// UserTitle, then the id as a number.
QString TRptLabel::GetTitle() const
{
    if (FieldId == 0)
        return MLTranslate("Text");
    if (FieldId == 56)
        return MLTranslate("Leere Spalte");
    QString t = Key.isEmpty() ? QString() : MLTranslate(Key);
    if (t.isEmpty())
        t = TitleKey.isEmpty() ? QString() : MLTranslate(TitleKey);
    if (t.isEmpty())
        t = UserTitle;
    if (t.isEmpty())
        t = QString::number(FieldId);
    return t;
}

// Both captions go through QuotedStr; a column without its own font ends in a trailing comma.
QString TRptLabel::AsString() const
{
    // One substitution for all fields: a title holding "%4" must stay as it is.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9")
        .arg(Key, QuotedStr(TitleKey), QuotedStr(UserTitle), QString::number(FieldId),
             QString::number(Visible ? 1 : 0), QString::number(Left), QString::number(Width),
             QString::number(Alignment), Font ? Font->toText() : QString());
}

namespace {

// The quoted field at the start of rest, a doubled quote inside being one
// quote; the field and the comma after it are taken off the text. A field
// that does not start with a quote runs up to the first quote followed by a
// comma, as hand-edited files may have it.
QString takeQuotedField(QString &rest)
{
    // Example: rest "a""b",0,1 gives the field a"b and leaves 0,1. Without a closing quote the
    // field is empty and rest is unchanged.
    if (rest.startsWith('"')) {
        QString field;
        for (int i = 1; i < rest.size(); ++i) {
            if (rest.at(i) != '"') {
                field += rest.at(i);
                continue;
            }
            if (i + 1 < rest.size() && rest.at(i + 1) == '"') {
                field += '"';
                ++i;
                continue;
            }
            // The closing quote: the separator after it goes with the field.
            rest.remove(0, i + 1 < rest.size() && rest.at(i + 1) == ',' ? i + 2 : i + 1);
            return field;
        }
        return {};
    }
    // The unquoted field keeps its closing quote: abc",5 gives abc" and leaves 5. Without a quote
    // followed by a comma the field is empty and rest is unchanged.
    int end = -1;
    for (int i = 1; i + 1 < rest.size(); ++i)
        if (rest.at(i) == '"' && rest.at(i + 1) == ',') {
            end = i;
            break;
        }
    if (end < 0)
        return {};
    const QString field = rest.left(end + 1);
    rest.remove(0, end + 2);
    return field;
}

bool isSeparator(QChar c) { return c == ',' || c == ';'; }

} // namespace

bool TRptLabel::FromString(const QString &text, LayoutLimits::Cuts *cuts, const QString &where)
{
    QString rest = text;
    const int comma = rest.indexOf(',');
    // Without any comma the key is empty and the whole text is read as the rest.
    if (comma >= 0) {
        Key = rest.left(comma);
        rest.remove(0, comma + 1);
    } else {
        Key.clear();
    }
    TitleKey = takeQuotedField(rest);
    UserTitle = takeQuotedField(rest);

    // The numbers, then everything after the fifth separator is the font.
    QStringList parts;
    QString fontText;
    int start = 0;
    // Up to five parts split at "," or ";"; after the fifth separator the rest, commas included,
    // is the font. Example: 12,1,100,200,0,ARIAL,11 gives the numbers 12 1 100 200 0 and the font
    // ARIAL,11.
    for (int i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || isSeparator(rest.at(i))) {
            parts.append(rest.mid(start, i - start).trimmed());
            start = i + 1;
            if (parts.size() == 5) {
                if (i < rest.size())
                    fontText = rest.mid(start).trimmed();
                break;
            }
        }
    }
    // An empty rest gives one empty part; clearing it leaves every number at its current value
    // instead of failing.
    if (parts.size() == 1 && parts[0].isEmpty())
        parts.clear();

    bool ok = true;
    // A missing part keeps the current value; a part that is no number also keeps it but makes the
    // result false.
    auto number = [&](int index, int &target) {
        if (index >= parts.size())
            return;
        bool good = false;
        const int v = parts[index].toInt(&good);
        if (good)
            target = v;
        else
            ok = false;
    };
    number(0, FieldId);
    int visible = 0;
    number(1, visible);
    // Visible only when a second number is present and exactly 1.
    Visible = parts.size() > 1 && visible == 1;
    number(2, Left);
    number(3, Width);
    // Without cuts given, a local Cuts takes the notes and they are dropped.
    LayoutLimits::Cuts none;
    LayoutLimits::Cuts &noted = cuts ? *cuts : none;
    Left = noted.bound(where + QStringLiteral(" Links"), LayoutLimits::Unset, Left, LayoutLimits::ColumnMax);
    Width = noted.bound(where + QStringLiteral(" Breite"), LayoutLimits::Unset, Width, LayoutLimits::ColumnMax);
    int alignment = Alignment;
    number(4, alignment);
    // Clamped into 0..2: 7 becomes 2, -1 becomes 0; an unreadable value keeps the previous
    // alignment.
    Alignment = quint8(qBound(0, alignment, 2));

    if (!fontText.isEmpty()) {
        // Parsed over the program's default font, so fields fromText leaves alone keep the
        // default's values; an unreadable font leaves the column's font as it was.
        RptFont f = CreateDefaultRptFont();
        if (f.fromText(fontText, cuts, where))
            Font = f;
        else
            ok = false;
    } else {
        Font.reset();
    }
    return ok;
}

void TRptLabel::ComputeCharCount(const RptMetricsProvider &metrics, double previewUnitsPerInch, int cellMargin)
{
    const int avg = Font ? metrics.measure(*Font, previewUnitsPerInch).averageCharWidth : cellMargin;
    // Example: WidthPx 120 at an average of 7 gives 17. A width of zero or less gives 0.
    CharCount = avg > 0 ? int(std::lround(double(WidthPx) / avg)) : 0;
}

void TRptLabelListe::Add(const QString &caption, const TRptLabel &label)
{
    Strings.append(caption);
    Objects.append(label);
}

void TRptLabelListe::Clear()
{
    Strings.clear();
    Objects.clear();
}

int TRptLabelListe::FindColumn(int occurrence, int fieldId) const
{
    int seen = 0;
    for (int i = 0; i < Count(); ++i) {
        const TRptLabel &l = Objects[i];
        if (l.FieldId != fieldId)
            continue;
        if (occurrence <= 0)
            return i;
        // Hidden columns with the id are not counted as occurrences.
        if (l.Visible && ++seen == occurrence)
            return i;
    }
    return -1;
}

void TRptLabelListe::SetCell(QString &row, int occurrence, int fieldId, const QString &cell) const
{
    const int i = FindColumn(occurrence, fieldId);
    if (i >= 0)
        PutTabField(row, i, cell);
}

void TRptLabelListe::SetCaption(const QString &caption, int occurrence, int fieldId)
{
    const int i = FindColumn(occurrence, fieldId);
    if (i >= 0)
        Strings[i] = caption;
}

int TRptLabelListe::TextWidth(const RptMetricsProvider &metrics, double previewUnitsPerInch, int cellMargin)
{
    int sum = 0;
    // Every column gets a count, hidden ones too; only visible ones add to the sum.
    for (TRptLabel &l : Objects) {
        l.ComputeCharCount(metrics, previewUnitsPerInch, cellMargin);
        if (l.Visible)
            sum += l.CharCount;
    }
    return sum;
}

// Screen units; RightEdgeMM does the same in paper units. Both give 0 when no column is visible.
int TRptLabelListe::RightEdge() const
{
    int edge = 0;
    for (const TRptLabel &l : Objects)
        if (l.Visible)
            edge = qMax(edge, l.LeftPx + l.WidthPx);
    return edge;
}

int TRptLabelListe::RightEdgeMM() const
{
    int edge = 0;
    for (const TRptLabel &l : Objects)
        if (l.Visible)
            edge = qMax(edge, l.Left + l.Width);
    return edge;
}

bool TRptLabelListe::HasVisibleColumns() const
{
    for (const TRptLabel &l : Objects)
        if (l.Visible)
            return true;
    return false;
}

void TRptLabelListe::MeasurePrintRow(const RptMetricsProvider &metrics, const RptFont &defaultFont,
                                     double unitsPerInch)
{
    int height = 0, descent = 0;
    const RptFontMetrics def = metrics.measure(defaultFont, unitsPerInch);
    for (const TRptLabel &l : Objects) {
        if (!l.Visible)
            continue;
        const RptFontMetrics fm = l.Font ? metrics.measure(*l.Font, unitsPerInch) : def;
        // Height and descent are maxima taken independently, so they may come from different
        // columns.
        height = qMax(height, fm.height + fm.externalLeading);
        descent = qMax(descent, fm.descent);
    }
    PrintRowHeight = height;
    PrintMaxDescent = descent;
}

int TRptLabelListe::CountVisible(int fieldId) const
{
    int n = 0;
    for (const TRptLabel &l : Objects)
        if (l.Visible && l.FieldId == fieldId)
            ++n;
    return n;
}

// Example: row "a\tb\t", index 1, cell "x" gives "a\tx\t"; index 2 finds no third tab and the row
// is unchanged.
void PutTabField(QString &row, int index, const QString &cell)
{
    int start = 0;
    for (int i = 0; i < index; ++i) {
        const int tab = row.indexOf('\t', start);
        if (tab < 0)
            return;
        start = tab + 1;
    }
    const int end = row.indexOf('\t', start);
    if (end < 0)
        return;
    row.replace(start, end - start, cell);
}

TRptLabelListe::Room TRptLabelListe::CellRoom(const QStringList &cells, int column, Units units, int margin,
                                              int rowLeft, int rowRight) const
{
    // Paper positions with units Paper, screen positions otherwise; the right edge leaves out the
    // margin.
    const auto left = [&](const TRptLabel &l) { return units == Units::Paper ? l.Left : l.LeftPx; };
    const auto right = [&](const TRptLabel &l) {
        return left(l) + std::max(0, (units == Units::Paper ? l.Width : l.WidthPx) - margin);
    };
    const TRptLabel &own = Objects[column];
    const int boxLeft = left(own), boxRight = right(own);
    // Style marks alone show nothing.
    const auto shows = [&](int i) {
        const QString &cell = cells.value(i);
        for (const QChar c : cell)
            if (c.unicode() >= 8 && !c.isSpace())
                return true;
        return false;
    };
    Room room{boxLeft, boxRight};
    // Alignment 0 may run right only, 2 left only, 1 both ways.
    const bool runsLeft = own.Alignment == 1 || own.Alignment == 2;
    const bool runsRight = own.Alignment != 2;
    if (runsLeft)
        room.left = std::min(rowLeft, boxLeft);
    if (runsRight)
        room.right = std::max(rowRight, boxRight);
    // A showing cell on the left stops the room at its right edge, one on the right at its left
    // edge, never inside the own box. Example: right-aligned box 100..150, a cell at 20..60 and
    // rowLeft 0 give the room 60..150.
    for (int i = 0; i < Count(); ++i) {
        const TRptLabel &other = Objects[i];
        if (i == column || !other.Visible || !shows(i))
            continue;
        if (runsLeft && left(other) < boxLeft)
            room.left = std::max(room.left, std::min(right(other), boxLeft));
        if (runsRight && left(other) > boxLeft)
            room.right = std::min(room.right, std::max(left(other), boxRight));
    }
    return room;
}

QStringList SplitCells(const QString &row, int maxCells)
{
    // "a\tb\t" splits into a, b and an empty piece, which maxCells 2 drops; fewer pieces are not
    // padded.
    QStringList cells = row.split('\t');
    // A row text ends with a tab after its last cell.
    if (!cells.isEmpty() && cells.size() > maxCells)
        cells.resize(maxCells);
    return cells;
}

QString QuotedStr(const QString &text)
{
    QString s = text;
    // Example: a"b becomes "a""b".
    s.replace('"', QStringLiteral("\"\""));
    return '"' + s + '"';
}

QString DequotedStr(const QString &text)
{
    if (!text.startsWith('"'))
        return text;
    QString out;
    for (int i = 1; i < text.size(); ++i) {
        if (text.at(i) == '"') {
            if (i + 1 < text.size() && text.at(i + 1) == '"') {
                out += '"';
                ++i;
                continue;
            }
            // Stops at the first single quote; text after the closing quote is dropped, and an
            // unclosed text keeps everything after its opening quote.
            break;
        }
        out += text.at(i);
    }
    return out;
}
