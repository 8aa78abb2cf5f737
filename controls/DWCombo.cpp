/*
 * Combo boxes for name order, time format and relative or absolute time, plus a toolbar separator.
 * Each combo fills translated entries whose index is the stored value, and sends user picks
 * (activated) through its setter, which code may also call. The setter keeps a member copy and
 * emits its change signal only when the value differs, so setting the same value twice signals
 * once.
 */
#include "controls/DWCombo.h"

#include <algorithm>

#include "core/MLTranslator.h"
#include "core/WKZeit.h"

#include <QPainter>

namespace {
// The designed width, or wider when a translated entry would be cut
// ("Relativ zur Nullzeit" needs more than the 101 pixels of the design).
void fillItems(QComboBox *box, const QStringList &keys, int width)
{
    for (const QString &key : keys)
        box->addItem(MLTranslate(key));
    box->setFixedWidth(std::max(width, box->sizeHint().width()));
    box->setCurrentIndex(0);
}
} // namespace

TDWNameLayoutCombo::TDWNameLayoutCombo(QWidget *parent) : QComboBox(parent)
{
    fillItems(this, {"Vorname Nachname", "Nachname Vorname", "Nachname, Vorname"}, 125);
    connect(this, &QComboBox::activated, this, [this](int index) { SetNameLayout(index); });
}

void TDWNameLayoutCombo::SetNameLayout(int layout)
{
    // An index outside the entries is ignored: the selection, member and signal stay as they are.
    if (layout < 0 || layout >= count())
        return;
    setCurrentIndex(layout);
    if (m_nameLayout != layout) {
        m_nameLayout = layout;
        emit NameLayoutChanged(layout);
    }
}

TDWWKZeitTypCombo::TDWWKZeitTypCombo(QWidget *parent) : QComboBox(parent)
{
    fillItems(this, {"MMM:SS", "SS:MM:SS", "MMM", "SS:MM", "MMM:SS,Z", "SS:MM:SS,Z"}, 101);
    connect(this, &QComboBox::activated, this, [this](int index) { SetWKZeitTyp(index); });
}

void TDWWKZeitTypCombo::SetWKZeitTyp(int format)
{
    if (format < 0 || format >= count())
        return;
    setCurrentIndex(format);
    if (m_wkZeitTyp != format) {
        m_wkZeitTyp = format;
        emit WKZeitTypChanged(format);
    }
}

// Answers true only when the format already shows hours; a minute format is switched to its hour
// counterpart (MMM:SS to SS:MM:SS, which emits the change signal) and the answer is false, as it
// also is for an unknown value.
bool TDWWKZeitTypCombo::EnsureHourFormat()
{
    switch (m_wkZeitTyp) {
    case SSMMSS:
    case SSMM:
    case SSMMSSZ: return true;
    case MMMSS: SetWKZeitTyp(SSMMSS); break;
    case MMM: SetWKZeitTyp(SSMM); break;
    case MMMSSZ: SetWKZeitTyp(SSMMSSZ); break;
    default: break;
    }
    return false;
}

TDWWKZeitAbsCombo::TDWWKZeitAbsCombo(QWidget *parent) : QComboBox(parent)
{
    fillItems(this, {"Relativ zur Nullzeit", "Absolute Uhrzeit"}, 101);
    connect(this, &QComboBox::activated, this, [this](int index) { SetZeitAbsolut(index == 1); });
}

void TDWWKZeitAbsCombo::SetZeitAbsolut(bool absolute)
{
    // Index 1 is "Absolute Uhrzeit", index 0 relative to the zero time.
    setCurrentIndex(absolute ? 1 : 0);
    if (m_zeitAbsolut != absolute) {
        m_zeitAbsolut = absolute;
        emit ZeitAbsolutChanged(absolute);
    }
}

TDWToolbarSep::TDWToolbarSep(QWidget *parent) : QWidget(parent)
{
    setGeometry(0, 3, 6, 17);
    setFixedSize(6, 17);
    // Fixed at 6 by 17 pixels and transparent for the mouse, so clicks reach the toolbar beneath
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TDWToolbarSep::SetBlank(bool blank)
{
    if (m_blank == blank)
        return;
    m_blank = blank;
    update();
}

void TDWToolbarSep::paintEvent(QPaintEvent *)
{
    // Blank keeps the space but draws nothing; otherwise a dark and a light line one pixel apart
    // at the middle give an etched groove.
    if (m_blank)
        return;
    QPainter p(this);
    const int x = width() / 2;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(x - 1, 0, x - 1, height() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(x, 0, x, height() - 1);
}
