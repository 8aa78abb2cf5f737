/*
 * Links help requests to the help viewer: buttons bound to a fixed context, and F1 through one
 * application-wide event filter that finds the context by walking up from the widget the key was
 * sent to. A help file that cannot be shown ends in an error message naming it.
 */
#include "controls/HelpContext.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/widgets/HelpViewer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

void ShowHelpContext(int context)
{
    if (!HelpViewer::ShowContext(AppHelpName(), context))
        ShowError(MLTranslate(QStringLiteral("Hilfe-Datei wurde nicht gefunden")) + QStringLiteral(": ") + AppHelpName());
}

void ConnectHelpButton(QAbstractButton *button, int context)
{
    button->setEnabled(true);
    // The context is captured at connect time; the button as the receiver ends the connection with
    // the button.
    QObject::connect(button, &QAbstractButton::clicked, button, [context] { ShowHelpContext(context); });
}

int HelpContextOf(const QWidget *widget)
{
    // Parents without the property, or with 0 or less, are passed over.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const int context = w->property("HelpContext").toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

namespace {

class HelpKeyFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key press reaches the filter once for each widget it is offered
        // to; only the first, on the focus widget or the window, counts.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1
            || static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // The help window itself has no section to go to.
        if (HelpViewer::Window() && (widget == HelpViewer::Window() || HelpViewer::Window()->isAncestorOf(widget)))
            return false;
        ShowHelpContext(HelpContextOf(widget));
        // Returning true stops delivery, so the parents never see this F1.
        return true;
    }
};

} // namespace

void InstallHelpKey()
{
    // The static pointer keeps repeated calls from installing a second filter; without an
    // application nothing is installed and a later call may try again.
    static HelpKeyFilter *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new HelpKeyFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
