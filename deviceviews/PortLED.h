#pragma once

#include <QColor>
#include <QWidget>

// The port-status lamp a driver owns and a work window docks into one of its
// panels: lime ready, red closed or failed, fuchsia busy, beige receive only.
class TPortLED : public QWidget
{
    Q_OBJECT
public:
    explicit TPortLED(QWidget *parent = nullptr);

    void SetState(int state);
    int State() const { return m_state; }
    QColor Color() const { return m_color; }
    QSize sizeHint() const override { return {16, 16}; }

    static QColor ColorOf(int state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_state = 1;
    QColor m_color;
};
