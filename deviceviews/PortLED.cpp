/*
 * A round status lamp: each state number maps to a colour, and the colour is stored when the state
 * is set.
 */
#include "deviceviews/PortLED.h"

#include <QPainter>

TPortLED::TPortLED(QWidget *parent)
    : QWidget(parent)
    , m_color(ColorOf(1))
{
    setMinimumSize(8, 8);
}

QColor TPortLED::ColorOf(int state)
{
    switch (state) {
    case 0: return QColor(0x00, 0xFF, 0x00);   // lime
    case 1: return QColor(0xFF, 0x00, 0x00);   // red
    case 2: return QColor(0xFF, 0x00, 0xFF);   // fuchsia
    case 3: return QColor(0xF0, 0xCA, 0xA6);
    // Any state outside 0..3 draws black.
    default: return QColor(0, 0, 0);
    }
}

void TPortLED::SetState(int state)
{
    m_state = state;
    m_color = ColorOf(state);
    // Drivers set the lamp in the middle of an exchange: show it now.
    repaint();
}

void TPortLED::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_color);
    // Subtracting 2 leaves room for the one-pixel outline. For example, a 16×10 widget gives side
    // 8, drawn at (4, 1).
    const int side = qMin(width(), height()) - 2;
    painter.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side, side));
}
