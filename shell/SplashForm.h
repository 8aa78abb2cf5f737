#pragma once

#include <QWidget>

// The window shown while the program starts: borderless, on top of the
// others, centred on the screen, with the product name and a version line.
// A box or dialog that comes up while it stands (the last competition not
// found, the note about a local run) would lie under it: it goes first.
class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
