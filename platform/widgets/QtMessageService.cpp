#include "platform/widgets/QtMessageService.h"

#include "platform/widgets/Application.h"

#include <QApplication>
#include <QPointer>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QMessageBox::Icon iconFor(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return QMessageBox::Warning;
    case MsgDlgType::Error: return QMessageBox::Critical;
    case MsgDlgType::Information: return QMessageBox::Information;
    case MsgDlgType::Confirmation: return QMessageBox::Question;
    case MsgDlgType::Custom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole roleFor(ModalResult r)
{
    switch (r) {
    case ModalResult::OK:
    case ModalResult::Yes:
    case ModalResult::YesToAll:
    case ModalResult::All: return QMessageBox::AcceptRole;
    case ModalResult::No:
    case ModalResult::NoToAll: return QMessageBox::NoRole;
    case ModalResult::Cancel:
    case ModalResult::Abort: return QMessageBox::RejectRole;
    case ModalResult::Help: return QMessageBox::HelpRole;
    default: return QMessageBox::ActionRole;
    }
}
// Shows the mouse arrow while a box is open; the previous cursor comes back.
class ArrowCursor
{
public:
    ArrowCursor()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::ArrowCursor);
            m_set = true;
        }
    }
    ~ArrowCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }
    ArrowCursor(const ArrowCursor &) = delete;
    ArrowCursor &operator=(const ArrowCursor &) = delete;

private:
    bool m_set = false;
};
} // namespace

class QtMessageService::ProgressDialog : public QDialog
{
public:
    ProgressDialog()
        : QDialog(DialogOwner(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        auto *layout = new QVBoxLayout(this);
        text = new QLabel(this);
        status = new QLabel(this);
        bar = new QProgressBar(this);
        layout->addWidget(text);
        layout->addWidget(status);
        layout->addWidget(bar);
        setMinimumWidth(360);
        setModal(true);
    }
    QLabel *text;
    QLabel *status;
    QProgressBar *bar;
};

QtMessageService::~QtMessageService()
{
    // After the application object is gone no widget may be deleted.
    if (QCoreApplication::instance())
        delete m_progress.data();
}

namespace {
constexpr char WaitingBoxProperty[] = "pendrixWaitingBox";
} // namespace

bool IsWaitingBox(const QWidget *window) { return window && window->property(WaitingBoxProperty).toBool(); }

namespace {
// The box of a request; with ready, one that also closes by itself once
// ready() says so (answering None).
ModalResult runBox(const MessageBoxRequest &request, const std::function<bool()> &ready)
{
    ArrowCursor arrow;
    const QPointer<QWidget> owner = DialogOwner();
    QMessageBox box(iconFor(request.type), request.caption, request.text, QMessageBox::NoButton, owner);
    QList<QPair<QPushButton *, ModalResult>> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        const QString text = i < request.buttonTexts.size() ? request.buttonTexts.at(i) : QString();
        QPushButton *b = box.addButton(text, roleFor(request.buttons.at(i)));
        buttons.append({b, request.buttons.at(i)});
        if (request.buttons.at(i) == request.focused)
            box.setDefaultButton(b);
        // A box without a proposed answer takes none by Enter either.
        if (request.focused == ModalResult::None)
            b->setAutoDefault(false);
    }
    bool readyFirst = false;
    QTimer poll;
    poll.setInterval(MessageService::WaitPollMs);
    if (ready) {
        // Before the main window exists the splash stays on top: the box
        // must not wait unseen behind it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.setProperty(WaitingBoxProperty, true);
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (ready()) {
                readyFirst = true;
                box.done(0);
            }
        });
    }
    if (request.currentText)
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            const QString text = request.currentText();
            if (text != box.text())
                box.setText(text);
        });
    if (ready || request.currentText)
        poll.start();
    box.exec();
    poll.stop();
    // The window the box came from gets the focus back, not whichever
    // window the desktop picks (often the main window).
    GiveFocusBack(owner);
    if (readyFirst)
        return ModalResult::None;
    for (const auto &[button, result] : buttons)
        if (box.clickedButton() == button)
            return result;
    // Closed with Escape or the window's close button.
    return request.buttons.contains(ModalResult::Cancel) ? ModalResult::Cancel
           : request.buttons.contains(ModalResult::No)   ? ModalResult::No
                                                          : ModalResult::None;
}
} // namespace

ModalResult QtMessageService::showMessage(const MessageBoxRequest &request) { return runBox(request, {}); }

ModalResult QtMessageService::waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready)
{
    if (ready && ready())
        return ModalResult::None;
    return runBox(request, ready);
}

void QtMessageService::progressOpen(const QString &caption, const QString &text)
{
    if (!m_progress)
        m_progress = new ProgressDialog;
    // Over the window that works now, which need not be the one of the last run.
    QWidget *owner = DialogOwner();
    if (owner != m_progress && owner != m_progress->parentWidget())
        m_progress->setParent(owner, m_progress->windowFlags());
    m_progress->setWindowTitle(caption);
    m_progress->text->setText(text);
    m_progress->status->clear();
    m_progress->bar->setRange(0, 100);
    m_progress->bar->setValue(0);
    m_progress->show();
    m_progress->repaint();
}

void QtMessageService::progressUpdate(const QString &text, const QString &status, int position, int maximum)
{
    if (!m_progress)
        return;
    m_progress->text->setText(text);
    m_progress->status->setText(status);
    m_progress->bar->setRange(0, qMax(1, maximum));
    m_progress->bar->setValue(qBound(0, position, qMax(1, maximum)));
    // Repaint only: the long operation runs to its end without taking other input.
    m_progress->repaint();
}

void QtMessageService::progressClose()
{
    if (m_progress && m_progress->isVisible()) {
        const QPointer<QWidget> owner = m_progress->parentWidget();
        m_progress->hide();
        GiveFocusBack(owner);
    }
}

void QtMessageService::setBusy(bool busy)
{
    if (busy)
        SetHourglass();
    else
        RestoreCursor();
}
