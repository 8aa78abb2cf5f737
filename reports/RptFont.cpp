/*
 * Stores report fonts and colours as text for layout files and maps them to Qt objects. Colours
 * are 32-bit values: named ones round-trip by name, others as "$" and eight hex digits, and values
 * whose top byte is all ones stand for desktop palette entries chosen by the low byte. A font is
 * six fields joined by commas: name, size, style letters, pitch, colour and charset. Style
 * characters at the start of a cell are stripped into flags that can be merged into a font.
 */
#include "reports/RptFont.h"

#include "controls/SettingsCombos.h"
#include "core/AppCfg.h"
#include "reports/LayoutLimits_p.h"

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {

struct NamedColor
{
    TColor value;
    const char *name;
};

// Sets the top byte to all ones and keeps the index in the low byte.
constexpr TColor sys(int index) { return TColor(0xFF000000u | unsigned(index)); }

// The colour names layout files carry; anything else is written in hexadecimal.
const std::array<NamedColor, 41> kNamedColors = {{
    {0x000000, "clBlack"},         {0x000080, "clMaroon"},       {0x008000, "clGreen"},
    {0x008080, "clOlive"},         {0x800000, "clNavy"},         {0x800080, "clPurple"},
    {0x808000, "clTeal"},          {0x808080, "clGray"},         {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},           {0x00FF00, "clLime"},         {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},          {0xFF00FF, "clFuchsia"},      {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},         {sys(0), "clScrollBar"},      {sys(1), "clBackground"},
    {sys(2), "clActiveCaption"},   {sys(3), "clInactiveCaption"}, {sys(4), "clMenu"},
    {sys(5), "clWindow"},          {sys(6), "clWindowFrame"},    {sys(7), "clMenuText"},
    {sys(8), "clWindowText"},      {sys(9), "clCaptionText"},    {sys(10), "clActiveBorder"},
    {sys(11), "clInactiveBorder"}, {sys(12), "clAppWorkSpace"},  {sys(13), "clHighlight"},
    {sys(14), "clHighlightText"},  {sys(15), "clBtnFace"},       {sys(16), "clBtnShadow"},
    {sys(17), "clGrayText"},       {sys(18), "clBtnText"},       {sys(19), "clInactiveCaptionText"},
    {sys(20), "clBtnHighlight"},   {sys(21), "cl3DDkShadow"},    {sys(22), "cl3DLight"},
    {sys(23), "clInfoText"},       {sys(24), "clInfoBk"},
}};

// The low byte is red, the next green, the third blue; the top byte is ignored.
QColor fromRgbValue(unsigned v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

// On text that is not a number, value stays as it was, so a bad field keeps the font's current
// setting.
bool readInt(const QString &text, int &value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

} // namespace

// The first table entry with an equal value wins; any other value becomes, for example,
// "$00123456".
QString ColorToString(TColor color)
{
    for (const NamedColor &c : kNamedColors)
        if (c.value == color)
            return QString::fromLatin1(c.name);
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QChar('0')).toUpper();
}

bool StringToColor(const QString &text, TColor &color)
{
    // Names match in any case; after them "$" or "0x" hex and plain decimal are tried, and the
    // result is cut to 32 bits.
    const QString t = text.trimmed();
    for (const NamedColor &c : kNamedColors)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = c.value;
            return true;
        }
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith('$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // On failure color is left untouched.
    if (!ok)
        return false;
    color = TColor(quint32(v));
    return true;
}

QColor ColorToQColor(TColor color)
{
    const quint32 v = quint32(color);
    if ((v & 0xFF000000u) != 0xFF000000u)
        return fromRgbValue(v);
    // A system colour: as the desktop's palette shows it.
    const QPalette pal = QApplication::instance() ? QApplication::palette() : QPalette();
    // Only the low byte picks the palette role; indices without a case fall back to the window
    // colour.
    switch (v & 0xFF) {
    case 5: return pal.color(QPalette::Base);
    case 8: case 7: case 18: case 9: case 23: return pal.color(QPalette::Text);
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: case 4: return pal.color(QPalette::Button);
    case 16: return pal.color(QPalette::Dark);
    case 17: return pal.color(QPalette::PlaceholderText);
    case 20: case 22: return pal.color(QPalette::Light);
    case 21: return pal.color(QPalette::Shadow);
    case 24: return pal.color(QPalette::ToolTipBase);
    default: return pal.color(QPalette::Window);
    }
}

QString RptFont::toText() const
{
    QString style;
    // Style letters in the order B, I, U, S; a plain font leaves the field empty, giving for
    // example "Arial,10,,...".
    if (bold)
        style += 'B';
    if (italic)
        style += 'I';
    if (underline)
        style += 'U';
    if (strikeOut)
        style += 'S';
    // One substitution for all fields: a name holding "%2" must stay as it is.
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(name, QString::number(size), style, QString::number(pitch), ColorToString(color),
             QString::number(charset));
}

bool RptFont::fromText(const QString &text, LayoutLimits::Cuts *cuts, const QString &where)
{
    // Commas and semicolons both separate fields; more than six fields are accepted and the rest
    // ignored.
    const QStringList parts = text.split(QRegularExpression("[,;]"));
    if (parts.size() < 6)
        return false;
    // Works on a copy, so a failed parse leaves this font unchanged.
    RptFont f = *this;
    f.name = parts[0].trimmed();
    if (f.name.isEmpty())
        return false;
    readInt(parts[1], f.size);
    const int size = f.size;
    // The size is clamped to the layout limits, and a clamped value is reported through cuts when
    // one is given.
    f.size = LayoutLimits::bound(LayoutLimits::FontSizeMin, f.size, LayoutLimits::FontSizeMax);
    if (cuts && size != f.size)
        cuts->note(where + QStringLiteral(" Schriftgröße"), size, f.size);
    // Letters are read in any order and case; unknown letters are ignored.
    const QString style = parts[2].toUpper();
    f.bold = style.contains('B');
    f.italic = style.contains('I');
    f.underline = style.contains('U');
    f.strikeOut = style.contains('S');
    readInt(parts[3], f.pitch);
    // An unreadable colour fails the whole font.
    if (!StringToColor(parts[4], f.color))
        return false;
    readInt(parts[5], f.charset);
    *this = f;
    return true;
}

QFont RptFont::toQFont(double unitsPerInch) const
{
    QFont f(name);
    // Points to pixels at the given resolution: 10 pt at 96 units per inch is 13.33, rounded to
    // 13, and never below 1.
    f.setPixelSize(qMax(1, int(std::lround(size * unitsPerInch / 72.0))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    if (pitch == FixedPitch)
        f.setStyleHint(QFont::TypeWriter);
    else
        f.setStyleHint(QFont::SansSerif);
    return f;
}

RptFont CreateDefaultRptFont()
{
    const QFont base = CreateDefaultFont();
    // Colour and charset keep RptFont's own defaults; only name, size, styles and pitch come from
    // the application font.
    RptFont f;
    f.name = base.family();
    f.size = base.pointSize();
    f.bold = base.bold();
    f.italic = base.italic();
    f.underline = base.underline();
    f.strikeOut = base.strikeOut();
    f.pitch = base.fixedPitch() ? RptFont::FixedPitch : RptFont::VariablePitch;
    return f;
}

RptStyles ExtractStyleChars(QString &text)
{
    RptStyles s;
    int i = 0;
    // Every leading character below code 8 is consumed; codes 1 to 4 set bold, italic, underline
    // and strike-out, the others are dropped with no effect. For example "\x01\x03Total" gives
    // bold and underline and leaves "Total".
    while (i < text.size() && text.at(i).unicode() < 8) {
        switch (text.at(i).unicode()) {
        case 1: s.bold = true; break;
        case 2: s.italic = true; break;
        case 3: s.underline = true; break;
        case 4: s.strikeOut = true; break;
        default: break;
        }
        ++i;
    }
    text.remove(0, i);
    return s;
}

RptFont WithStyles(RptFont font, const RptStyles &styles)
{
    // Styles are only added, never taken away from the font.
    font.bold = font.bold || styles.bold;
    font.italic = font.italic || styles.italic;
    font.underline = font.underline || styles.underline;
    font.strikeOut = font.strikeOut || styles.strikeOut;
    return font;
}
