/*
 * Drives a progress box through the message service: the texts are translated, and each change is
 * forwarded only once Show has opened the box. The destructor closes the box only if it was shown.
 */
#include "core/WarteBox.h"

#include "core/MLTranslator.h"
#include "platform/MessageService.h"

TWarteBox::TWarteBox(const QString &labelText, const QString &caption)
    : m_caption(MLTranslate(caption.isEmpty() ? QStringLiteral("Bitte warten") : caption)),
      m_label(MLTranslate(labelText))
{
}

TWarteBox::~TWarteBox()
{
    if (m_shown)
        MessageService::instance().progressClose();
}

void TWarteBox::Show()
{
    MessageService::instance().progressOpen(m_caption, m_label);
    m_shown = true;
    // Sends the current status and position at once, including any set before Show.
    repaint();
}

void TWarteBox::SetLabel(const QString &text)
{
    m_label = MLTranslate(text);
    repaint();
}

void TWarteBox::SetStatus(const QString &text)
{
    m_status = MLTranslate(text);
    repaint();
}

void TWarteBox::SetRange(int step, int maximum)
{
    m_step = step;
    m_maximum = maximum;
    m_position = 0;
    repaint();
}

void TWarteBox::Step()
{
    // Position is clamped to the maximum, so surplus steps leave the bar full.
    m_position = qMin(m_position + m_step, m_maximum);
    repaint();
}

void TWarteBox::repaint()
{
    if (m_shown)
        MessageService::instance().progressUpdate(m_label, m_status, m_position, m_maximum);
}
