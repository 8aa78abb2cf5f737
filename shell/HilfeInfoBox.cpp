/*
 * Builds the about box: the product name, the program version and two clickable labels that open
 * the local help file and the data folder. TURLLabel colours itself by mouse state. When the mouse
 * is released inside the label, it hands its URL, or its caption when URL is empty, to the
 * replaceable OpenHandler. TPXHilfeInfoBox runs the base constructor, then sets the title, product
 * name and colour and translates the form once more.
 */
#include "shell/HilfeInfoBox.h"

#include "controls/MLFormTranslator.h"
#include "core/AppCfg.h"
#include "core/ProgramVersion.h"
#include "platform/AppDir.h"

#include <QDesktopServices>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// The default handler; fromUserInput turns a plain path or host name into a URL.
std::function<void(const QString &)> TURLLabel::OpenHandler = [](const QString &target) {
    QDesktopServices::openUrl(QUrl::fromUserInput(target));
};

TURLLabel::TURLLabel(QWidget *parent) : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFontColor(ColorNormal);
}

void TURLLabel::setFontColor(const QColor &c)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

void TURLLabel::enterEvent(QEnterEvent *event)
{
    // Re-entering with the button still held shows the click colour again.
    setFontColor(m_pressed ? ColorClick : ColorMoveOver);
    QLabel::enterEvent(event);
}

void TURLLabel::leaveEvent(QEvent *event)
{
    setFontColor(ColorNormal);
    QLabel::leaveEvent(event);
}

void TURLLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    setFontColor(ColorClick);
    QLabel::mousePressEvent(event);
}

void TURLLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // A release outside the label cancels the click: nothing is opened and the colour goes back to
    // normal.
    if (!rect().contains(event->position().toPoint())) {
        setFontColor(ColorNormal);
        return;
    }
    if (wasPressed && OpenHandler)
        OpenHandler(URL.isEmpty() ? text() : URL);
    // The pointer is still over the label, so it returns to the hover colour.
    setFontColor(ColorMoveOver);
}

THilfeInfoBox::THilfeInfoBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HilfeInfoBox"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    lbl_Produkt = new QLabel(this);
    QFont f = lbl_Produkt->font();
    f.setPointSize(20);
    f.setBold(true);
    lbl_Produkt->setFont(f);
    lbl_Produkt->setAlignment(Qt::AlignCenter);
    // The hundreds become the part before the point, and the remainder is zero-padded to two
    // digits: 512 gives Version 5.12, and 507 gives Version 5.07.
    lbl_Version = new QLabel(QStringLiteral("Version %1.%2").arg(ProgVersion / 100).arg(ProgVersion % 100, 2, 10, QLatin1Char('0')), this);
    lbl_Version->setAlignment(Qt::AlignCenter);
    // Both links lead to something on this computer that exists.
    auto *ask = new QLabel(QStringLiteral("Wie jedes Fenster bedient wird, steht in der"), this);
    url_Support = new TURLLabel(this);
    url_Support->setText(QStringLiteral("Pendrix-Hilfe (F1)"));
    url_Support->URL = QUrl::fromLocalFile(AppHelpName()).toString();
    auto *info = new QLabel(QStringLiteral("Ihre Wettkämpfe und Sicherungen liegen im"), this);
    url_Web = new TURLLabel(this);
    url_Web->setText(QStringLiteral("Datenordner ") + QDir::toNativeSeparators(AppDir()));
    url_Web->URL = QUrl::fromLocalFile(AppDir()).toString();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Each label is centred on its own line, in reading order.
    for (QWidget *w : {static_cast<QWidget *>(lbl_Produkt), static_cast<QWidget *>(lbl_Version),
                       static_cast<QWidget *>(ask), static_cast<QWidget *>(url_Support),
                       static_cast<QWidget *>(info), static_cast<QWidget *>(url_Web)})
        layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    setColor(QColor(192, 220, 192)); // clMoneyGreen
    // Translation runs last, so every caption set above is there to translate.
    MLTranslateForm(this);
}

void THilfeInfoBox::setColor(const QColor &c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    setAutoFillBackground(true);
}

TPXHilfeInfoBox::TPXHilfeInfoBox(QWidget *parent) : THilfeInfoBox(parent)
{
    setObjectName(QStringLiteral("PXHilfeInfoBox"));
    setWindowTitle(QStringLiteral("Info ueber Pendrix"));
    lbl_Produkt->setText(QStringLiteral("Pendrix"));
    // Replaces the colour the base constructor set.
    setColor(QColor(0, 255, 95));
    // A second pass, for the title and product name that are set only here.
    MLTranslateForm(this);
}
