#pragma once

#include <QWidget>

// The window shown while the program starts: borderless, on top of the
// others, centred on the screen, with the product name and a version line.
class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);
};
