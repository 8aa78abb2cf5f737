#include "platform/widgets/TypeAhead.h"

#include "platform/EventMoment.h"
#include "platform/OutsideSignals.h"
#include "platform/Sound.h"
#include "platform/widgets/QtMessageService.h"
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// A key that types into a field or edits what is typed there, without
// Ctrl, Alt or Meta (those are the windows' shortcuts): a printable text,
// or a key that takes a character away or moves the cursor (with Shift:
// selects).
bool editsField(const QKeyEvent &key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        break;
    }
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

constexpr char TimeTakingProperty[] = "pendrixTimeTaking";
// Each mark and each activation of a time-taking window the next number:
// the highest is the one that had the keyboard last.
qint64 timeTakingTurns = 0;

class ActivationTurn : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            watched->setProperty(TimeTakingProperty, ++timeTakingTurns);
        return false;
    }
};

QWidget *widgetOf(QObject *o)
{
    while (o && !o->isWidgetType())
        o = o->parent();
    return static_cast<QWidget *>(o);
}

} // namespace

void MarkTimeTakingWindow(QWidget *window)
{
    if (!window || window->property(TimeTakingProperty).toLongLong() > 0)
        return;
    window->setProperty(TimeTakingProperty, ++timeTakingTurns);
    window->installEventFilter(new ActivationTurn(window));
}

QWidget *TimeTakingWindow()
{
    QWidget *last = nullptr;
    qint64 lastTurn = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const qint64 turn = w->property(TimeTakingProperty).toLongLong();
        if (turn > lastTurn && w->isVisible()) {
            last = w;
            lastTurn = turn;
        }
    }
    return last;
}

TTypedAheadKey::TTypedAheadKey(const QKeyEvent &typed, qint64 ageMs)
    : QKeyEvent(typed.type(), typed.key(), typed.modifiers(), typed.nativeScanCode(), typed.nativeVirtualKey(),
                typed.nativeModifiers(), typed.text(), typed.isAutoRepeat(), quint16(typed.count()))
    , m_ageMs(ageMs)
{
    setTimestamp(typed.timestamp());
}

TTypeAhead::TTypeAhead(QWidget *from) : m_from(from)
{
    qApp->installEventFilter(this);
    ConnectOutside(qApp, &QApplication::focusChanged, this, [this] {
        if (m_ended || !m_handed)
            return;
        if (m_following && m_from && QApplication::activeWindow() == m_from) {
            end(); // the command's window has the keyboard again: what is typed there is its own
            return;
        }
        // Once the change of the focus is done: the keys go in as typed then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_ended && !m_following && targetHasKeyboard())
                    follow();
            },
            Qt::QueuedConnection);
    });
}

TTypeAhead::~TTypeAhead()
{
    // A window going moves the focus.
    DropOutsideConnections(this);
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TTypeAhead::targetHasKeyboard() const
{
    return m_target && QApplication::activeWindow() == m_target->window();
}

void TTypeAhead::HandTo(QWidget *window)
{
    if (m_handed)
        return;
    m_handed = true;
    m_target = window ? window->window() : nullptr;
    if (!m_target) {
        // What the window system still holds from the command comes soon.
        QTimer::singleShot(SettleMs, this, [this] {
            refuse();
            end();
        });
        return;
    }
    if (targetHasKeyboard()) {
        follow();
        return;
    }
    QTimer::singleShot(ActivationWaitMs, this, [this] {
        if (!m_following)
            follow();
    });
}

void TTypeAhead::Awaits(const QWidget &window)
{
    if (!m_handed)
        m_awaitsOther = window.property(TimeTakingProperty).toLongLong() <= 0;
}

void TTypeAhead::follow()
{
    m_following = true;
    handOn();
    QTimer::singleShot(SettleMs, this, [this] { end(); });
}

bool TTypeAhead::eventFilter(QObject *watched, QEvent *event)
{
    if (m_ended || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (dynamic_cast<TTypedAheadKey *>(key))
        return false; // one handed on here
    QWidget *w = widgetOf(watched);
    if (!w)
        return false;
    QWidget *window = w->window();
    if (m_target && window == m_target) {
        // The window has the keyboard: what was typed before goes in first.
        if (!m_following)
            follow();
        return false;
    }
    // Typed over a box that waits for the data the window needs, the keys
    // are the window's too: the space bar does not answer the box.
    const bool overWaitingBox = !m_handed && IsWaitingBox(window);
    if (!m_from || (window != m_from && !overWaitingBox) || !editsField(*key))
        return false;
    if (event->type() == QEvent::KeyRelease)
        return true; // its press is kept or handed on
    // Its moment as it is typed, by how the program's input tells the
    // window system's clock (the events it handled at once before).
    const qint64 age = std::max<qint64>(0, InputEventAge(key->timestamp()));
    if (overWaitingBox && m_awaitsOther) {
        // Not for the window waited for: the time-taking window's, at once.
        QWidget *times = TimeTakingWindow();
        if (!times) {
            Beep();
            return true;
        }
        QWidget *field = times->focusWidget() ? times->focusWidget() : times;
        TTypedAheadKey typed(*key, age);
        QApplication::sendEvent(field, &typed);
        return true;
    }
    m_kept.push_back({std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent *>(key->clone())), MonotonicMs() - age});
    if (m_following)
        handOn();
    else if (m_handed && targetHasKeyboard())
        follow();
    return true;
}

void TTypeAhead::handOn()
{
    std::vector<TKept> kept = std::exchange(m_kept, {});
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!m_target) {
            // The window went before it took them.
            for (size_t j = i; j < kept.size(); ++j)
                m_kept.push_back(std::move(kept[j]));
            refuse();
            return;
        }
        QWidget *field = m_target->focusWidget() ? m_target->focusWidget() : m_target.data();
        // Its age from the moment it was typed.
        TTypedAheadKey typed(*kept[i].key, std::max<qint64>(0, MonotonicMs() - kept[i].typedAtMs));
        QApplication::sendEvent(field, &typed);
    }
}

void TTypeAhead::refuse()
{
    if (m_kept.empty())
        return;
    m_kept.clear();
    Beep();
}

void TTypeAhead::end()
{
    if (m_ended)
        return;
    if (m_target)
        handOn();
    else
        refuse();
    m_ended = true;
    qApp->removeEventFilter(this);
    deleteLater();
}

TTypeAheadScope::TTypeAheadScope(QWidget *from)
{
    if (from && qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_keys = new TTypeAhead(from);
}

TTypeAheadScope::~TTypeAheadScope() { HandTo(nullptr); }

void TTypeAheadScope::Awaits(const QWidget &window)
{
    if (m_keys)
        m_keys->Awaits(window);
}

void TTypeAheadScope::HandTo(QWidget *window)
{
    if (m_keys)
        m_keys->HandTo(window);
    m_keys = nullptr;
}
