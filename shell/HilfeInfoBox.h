#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>

#include <functional>

// A label that opens its URL (or, without one, its caption) in the desktop's
// program for it when clicked.
class TURLLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TURLLabel(QWidget *parent = nullptr);

    QColor ColorNormal = Qt::blue;
    QColor ColorMoveOver = Qt::blue;
    QColor ColorClick = Qt::red;
    QString URL;

    // Where the click goes; replaced in tests.
    static std::function<void(const QString &)> OpenHandler;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setFontColor(const QColor &c);
    bool m_pressed = false;
};

// The about box.
class THilfeInfoBox : public QDialog
{
    Q_OBJECT
public:
    explicit THilfeInfoBox(QWidget *parent = nullptr);

    QLabel *lbl_Produkt;
    QLabel *lbl_Version;
    TURLLabel *url_Web;
    TURLLabel *url_Support;

protected:
    void setColor(const QColor &c);
};

// "Info ueber Pendrix".
class TPXHilfeInfoBox : public THilfeInfoBox
{
    Q_OBJECT
public:
    explicit TPXHilfeInfoBox(QWidget *parent = nullptr);
};
