/*
 * Builds the start-up window: a coloured frame filling the widget, with the product name in large
 * bold type above a version line, sized 360 by 180 and centred on the primary screen's available
 * area. The constructor installs the widget as an application-wide event filter. eventFilter
 * therefore sees the Show event of every object, and it hides the splash the first time a modal
 * top-level window appears while the splash is visible.
 */
#include "shell/SplashForm.h"

#include "core/ProgramVersion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 95));
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);

    auto *product = new QLabel(QStringLiteral("Pendrix"), panel);
    QFont big = product->font();
    big.setPointSize(28);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);

    const int version = ProgVersion;
    // The stored version is major times 100 plus minor, and the minor is zero-padded to two
    // digits: 312 gives "Version 3.12", 305 gives "Version 3.05".
    auto *versionLine = new QLabel(QStringLiteral("Version %1.%2").arg(version / 100).arg(version % 100, 2, 10, QLatin1Char('0')),
                                   panel);
    versionLine->setAlignment(Qt::AlignCenter);

    auto *inner = new QVBoxLayout(panel);
    inner->setContentsMargins(40, 30, 40, 30);
    inner->addWidget(product);
    inner->addWidget(versionLine);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    resize(360, 180);

    // Without a primary screen the window keeps the position Qt gives it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Every window shown while it stands passes here (the filter goes with it).
    QCoreApplication::instance()->installEventFilter(this);
}

bool TSplashForm::eventFilter(QObject *watched, QEvent *event)
{
    // A modal window (a box, the progress box, a dialog) about to show: the
    // start screen goes before it, so nothing of it lies under the screen.
    if (event->type() == QEvent::Show && isVisible()) {
        const auto *window = qobject_cast<QWidget *>(watched);
        // window != this keeps the splash's own Show from hiding it; isWindow skips child widgets,
        // which report their parent's modality only as top-level windows do.
        if (window && window != this && window->isWindow() && window->isModal())
            hide();
    }
    // The event is passed on unchanged, so the modal window still shows; once the splash is
    // hidden, isVisible stops any further checks.
    return QWidget::eventFilter(watched, event);
}
