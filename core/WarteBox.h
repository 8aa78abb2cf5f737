#pragma once

#include <QString>

// The progress box "Bitte warten" of long database work: a text, a status
// line and a bar, no buttons. The work runs to its end without taking other
// input; every change repaints the box at once. Shown through the message
// service, so tests see each step. Closed when the object goes.
class TWarteBox
{
public:
    // label and caption are German keys, translated here; an empty caption
    // keeps "Bitte warten".
    explicit TWarteBox(const QString &labelText, const QString &caption = {});
    ~TWarteBox();
    TWarteBox(const TWarteBox &) = delete;
    TWarteBox &operator=(const TWarteBox &) = delete;

    void Show();
    void SetLabel(const QString &text);
    void SetStatus(const QString &text);
    // Bar step and maximum; minimum and position 0.
    void SetRange(int step, int maximum);
    void Step();

    int Position() const { return m_position; }
    const QString &Status() const { return m_status; }

private:
    void repaint();
    QString m_caption;
    QString m_label;
    QString m_status;
    int m_step = 1;
    int m_maximum = 100;
    int m_position = 0;
    bool m_shown = false;
};
