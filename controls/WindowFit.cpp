/*
 * Watches every dialog that is shown or hidden and, on show, widens it to fit its caption and then
 * gives it the size last stored for its class; on hide, it writes the size back to the program INI
 * file. RestoreDialogSize records the size the dialog opened at in a dynamic property, and
 * StoreDialogSize writes only when the current size differs from it, so a dialog the user never
 * resized causes no write. Caption fitting must run before the restore, because the restore grows
 * the stored size to the minimum that fitting may have just raised.
 */
#include "controls/WindowFit.h"

#include "core/AppCfg.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QVariant>

namespace {

// The window icon and the minimise, maximise and close buttons.
constexpr int kTitleBarExtra = 140;

// Dynamic property holding the size a dialog opened at. While it is absent, StoreDialogSize writes
// nothing.
const char *const kShownSize = "pendrixShownSize";

// A dialog counts as not resizable when its minimum equals its maximum (as after setFixedSize(300,
// 200)) or when its layout fixes the size.
bool resizable(const QWidget *window)
{
    const QLayout *layout = window->layout();
    return window->minimumSize() != window->maximumSize()
           && !(layout && layout->sizeConstraint() == QLayout::SetFixedSize);
}

// The INI section is the meta-object class name, so all dialogs of one class share one stored
// size.
QString sectionOf(const QWidget *window) { return QString::fromLatin1(window->metaObject()->className()); }

class FitFilter : public QObject
{
public:
    using QObject::QObject;

    // Always returns false, so the dialog still receives its Show and Hide events. Only top-level
    // QDialogs are handled.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        if (event->type() == QEvent::Show) {
            FitCaption(dialog);
            RestoreDialogSize(dialog);
        } else {
            StoreDialogSize(dialog);
        }
        return false;
    }
};

} // namespace

// Example: a title 200 pixels wide in bold needs 200 + 140 = 340.
int CaptionWidth(const QWidget *window)
{
    QFont bold = window->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + kTitleBarExtra;
}

void FitCaption(QWidget *window)
{
    const int need = CaptionWidth(window);
    // A window already wide enough is left alone, layout constraint included.
    if (window->width() >= need)
        return;
    QLayout *layout = window->layout();
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && layout->sizeConstraint() == QLayout::SetFixedSize) {
        // A fixed layout sizes the window from its contents alone: a strut
        // across a top-to-bottom box makes the contents that wide.
        if (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop) {
            const QMargins m = box->contentsMargins();
            // Example: need 340 with margins 9 and 9 gives a strut of 322, which makes the
            // layout's contents, and so the window, 340 wide.
            box->addStrut(need - m.left() - m.right());
            box->activate();
            return;
        }
    }
    // For any other layout, a fixed constraint would set the window back to its size hint, so it
    // is loosened before the minimum width and resize are applied.
    if (layout && layout->sizeConstraint() == QLayout::SetFixedSize)
        layout->setSizeConstraint(QLayout::SetMinimumSize);
    window->setMinimumWidth(need);
    window->resize(need, window->height());
}

void RestoreDialogSize(QWidget *dialog)
{
    if (!resizable(dialog))
        return;
    const QRect stored = IniFile(AppCfg().IniName).ReadRect(sectionOf(dialog), QStringLiteral("Dialog"), QRect());
    // The empty default rectangle has width 0, so a dialog with nothing stored keeps its own size.
    // Only the stored size is used, not its position. It is grown to both minimums, so a size
    // stored when the contents were smaller cannot cut them now.
    if (stored.width() > 0 && stored.height() > 0)
        dialog->resize(stored.size().expandedTo(dialog->minimumSize()).expandedTo(dialog->minimumSizeHint()));
    // Set even when nothing was read, so StoreDialogSize compares against the size the dialog
    // actually opened at.
    dialog->setProperty(kShownSize, dialog->size());
}

void StoreDialogSize(QWidget *dialog)
{
    const QVariant shown = dialog->property(kShownSize);
    if (!shown.isValid() || shown.toSize() == dialog->size() || !resizable(dialog))
        return;
    IniFile ini(AppCfg().IniName);
    ini.WriteRect(sectionOf(dialog), QStringLiteral("Dialog"), QRect(dialog->pos(), dialog->size()));
    // The property moves only after a successful write, so a failed write is tried again at the
    // next hide if the size still differs.
    if (ini.UpdateFile())
        dialog->setProperty(kShownSize, dialog->size());
}

void InstallWindowFitting()
{
    // A second call does nothing. A process without a QApplication gets no filter. The filter is
    // parented to the application instance.
    static FitFilter *filter = nullptr;
    if (filter || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    filter = new FitFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
