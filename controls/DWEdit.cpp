/*
 * Implements a line-edit base class that filters keystrokes through a character set and a typing
 * limit, and runs Validate when the focus leaves the control. It also implements a time edit, an
 * integer edit and an amount edit built on it. keyPressEvent asks IsValidChar for each typed
 * character, and an override may change the character. focusOutEvent calls ExitCheck, which puts
 * the focus back after a failed check with m_returning set, so focusInEvent skips EnterHook. Each
 * subclass rebuilds m_charSet in SetCharSet whenever a setting that shapes it changes, and keeps
 * its value in step with the text.
 */
#include "controls/DWEdit.h"

#include "controls/WindowUtil.h"
#include "core/FieldRules.h"
#include "core/MsgBox.h"
#include "platform/SilentAbort.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

TDWEdit::TDWEdit(QWidget *parent) : QLineEdit(parent) {}

// c is passed by reference so overrides can change it before the set check.
bool TDWEdit::IsValidChar(QChar &c) const { return IsCharAllowed(m_charSet, c); }

// The base class uses an empty set, which lets every character through.
void TDWEdit::SetCharSet() { m_charSet.clear(); }

bool TDWEdit::Validate() { return true; }

bool TDWEdit::ExitCheck()
{
    bool ok = false;
    // m_checking stops focusOutEvent from starting a second check while Validate runs, for example
    // while it shows a message box.
    m_checking = true;
    try {
        ok = Validate();
    } catch (const SilentAbort &) {
        ok = false;
    } catch (...) {
        m_checking = false;
        throw;
    }
    m_checking = false;
    if (!ok) {
        // m_returning keeps EnterHook from running, so the amount edit does not overwrite the
        // rejected text with its old value.
        m_returning = true;
        setFocus(Qt::OtherFocusReason);
        m_returning = false;
    }
    return ok;
}

void TDWEdit::EnterHook() {}

bool TDWEdit::CheckRequired()
{
    // A text of only blanks counts as empty.
    if (text().trimmed().isEmpty()) {
        setFocus(Qt::OtherFocusReason);
        ShowIncomplete(ControlCaption(this));
        // Abort ends the action, so true is only answered for a filled field.
        Abort();
    }
    return true;
}

void TDWEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Keys with Ctrl, Alt or Meta skip the filter, so shortcuts still work.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Only printable text is filtered; Backspace, arrow keys and Enter reach the line edit
    // unchanged.
    if (!shortcut && !typed.isEmpty() && typed.at(0).isPrint()) {
        QString accepted;
        for (QChar c : typed) {
            // One refused character refuses the whole typed text.
            if (!IsValidChar(c)) {
                QApplication::beep();
                event->accept();
                return;
            }
            accepted += c;
        }
        // With a selection the typed text replaces it, so the limit is not checked. With a limit
        // of 5 and the text "1234", "5" is taken but "56" is refused.
        if (m_typingLimit > 0 && !hasSelectedText() && text().size() + accepted.size() > m_typingLimit) {
            QApplication::beep();
            event->accept();
            return;
        }
        // The text differs when IsValidChar changed a character, for example lower case
        // upper-cased by the time edit; a copy of the event carries the changed text.
        if (accepted != typed) {
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), accepted, event->isAutoRepeat(),
                              ushort(event->count()));
            QLineEdit::keyPressEvent(&changed);
            event->setAccepted(changed.isAccepted());
            return;
        }
    }
    // Enter inserts nothing; the line edit passes it on so that a dialog's
    // default button still answers it.
    QLineEdit::keyPressEvent(event);
}

void TDWEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from another window or from a failed check is no new entry.
    if (!m_returning && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        EnterHook();
}

void TDWEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Only leaving for another control of the window is an exit; a message
    // box or another window taking the focus is not.
    if (m_checking || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // The result is not needed here, because a failed check has already taken the focus back.
    ExitCheck();
}

// --- TDWWKZeitEdit -----------------------------------------------------------

TDWWKZeitEdit::TDWWKZeitEdit(QWidget *parent) : TDWEdit(parent) { SetWKZeitTyp(MMMSS); }

bool TDWWKZeitEdit::IsValidChar(QChar &c) const
{
    // The upper-cased character is also the one keyPressEvent inserts.
    c = c.toUpper();
    return TDWEdit::IsValidChar(c);
}

void TDWWKZeitEdit::SetCharSet() { m_charSet = WKZeitCharSet(m_wkZeitTyp); }

void TDWWKZeitEdit::SetWKZeitTyp(int format)
{
    m_wkZeitTyp = format;
    // SetCharSet reads m_wkZeitTyp, so the field is set first.
    setTypingLimit(WKZeitValidLength(format));
    SetCharSet();
    showFormat();
}

void TDWWKZeitEdit::SetAbsolute(bool absolute)
{
    m_absolute = absolute;
    showFormat();
}

void TDWWKZeitEdit::showFormat() { setPlaceholderText(WKZeitPlaceholder(m_wkZeitTyp, m_absolute)); }

void TDWWKZeitEdit::SetTime(TWKZeit t)
{
    m_time = t;
    // showTime records the text and the zero time used, which Validate and FollowZeroTime compare
    // against.
    showTime();
}

void TDWWKZeitEdit::FollowZeroTime()
{
    // An edited text is left alone until Validate reads it.
    if (text() == m_shownText && ZeroTime() != m_shownZero)
        showTime();
}

void TDWWKZeitEdit::showTime()
{
    // The zero time is asked once, so the text and m_shownZero agree.
    m_shownZero = ZeroTime();
    QString text = WKZeitFieldText(m_time, m_wkZeitTyp, m_absolute, m_shownZero);
    // A format with hours shows them also below one hour, so a running time
    // "09:30", read as 0:09:30, is seen as such and not taken for half past nine.
    if (IsHourFormat(m_wkZeitTyp) && !text.isEmpty() && text.at(text.size() - 1).isDigit()) {
        // SSMM texts carry one colon and the other hour formats two.
        const int colons = m_wkZeitTyp == SSMM ? 1 : 2;
        // The sign is taken off and put back, so zeros go after it: "-9:30" becomes "-0:09:30".
        const bool negative = text.startsWith('-');
        QString digits = negative ? text.mid(1) : text;
        // With two colons wanted, "9:30" becomes "09:30" and then "0:09:30". A text without any
        // colon is left as it is.
        while (digits.count(':') < colons && digits.count(':') > 0) {
            if (digits.indexOf(':') == 1)
                digits.prepend('0');
            digits.prepend(QStringLiteral("0:"));
        }
        text = negative ? '-' + digits : digits;
    }
    m_shownText = text;
    setText(text);
}

bool TDWWKZeitEdit::Validate()
{
    // Read back, a text shown in a coarser format or against a zero time
    // changed since would give another time than the one it shows.
    if (text() == m_shownText)
        return true;
    // An empty text means no time and is accepted.
    if (text().isEmpty()) {
        m_time = WKZeitNone;
        return true;
    }
    const std::optional<TWKZeit> t = WKZeitFieldEntry(text(), m_wkZeitTyp, m_absolute, ZeroTime());
    if (!t) {
        // Returning false makes ExitCheck put the focus back.
        ShowError(WKZeitFormatMessageFor(m_wkZeitTyp, m_absolute));
        return false;
    }
    // SetTime shows the time again in the edit's own format.
    SetTime(*t);
    return true;
}

// --- TDWIntegerEdit ----------------------------------------------------------

TDWIntegerEdit::TDWIntegerEdit(QWidget *parent) : TDWEdit(parent)
{
    // At most five typed characters, a sign included.
    setTypingLimit(5);
    SetCharSet();
}

void TDWIntegerEdit::SetCharSet() { m_charSet = IntegerCharSet(m_negativErlaubt); }

void TDWIntegerEdit::SetValue(int n)
{
    m_value = n;
    // The text follows the ShowNull and NegativErlaubt settings at this moment; changing them
    // later does not redraw it.
    setText(IntegerEditText(n, m_showNull, m_negativErlaubt));
}

void TDWIntegerEdit::SetNegativErlaubt(bool allowed)
{
    m_negativErlaubt = allowed;
    // Only later typing follows the new rule; the text shown is not checked again.
    SetCharSet();
}

void TDWIntegerEdit::SetShowNull(bool show) { m_showNull = show; }

bool TDWIntegerEdit::Validate()
{
    if (text().isEmpty()) {
        // An empty text reads as 0, so Value cannot tell empty from zero.
        m_value = 0;
        return true;
    }
    // The sign rule is kept by the character set while typing; the parse itself is not given it.
    const std::optional<int> n = ParseWholeNumber(text());
    if (!n) {
        QApplication::beep();
        ShowError(IntegerFormatMessage(m_negativErlaubt));
        return false;
    }
    m_value = *n;
    return true;
}

// --- TDWCurrencyEdit ---------------------------------------------------------

TDWCurrencyEdit::TDWCurrencyEdit(QWidget *parent) : TDWEdit(parent)
{
    // At most nine typed characters.
    setTypingLimit(9);
    SetCharSet();
}

void TDWCurrencyEdit::SetCharSet() { m_charSet = CurrencyCharSet(m_negativErlaubt); }

void TDWCurrencyEdit::SetNegativErlaubt(bool allowed)
{
    m_negativErlaubt = allowed;
    SetCharSet();
}

void TDWCurrencyEdit::SetValue(Money x)
{
    m_value = x;
    setText(x.toCurrencyString(2));
}

void TDWCurrencyEdit::EnterHook()
{
    // On entering, the plain number with two decimals replaces the currency text and is selected,
    // so typing overwrites it.
    setText(m_value.toFixed(2));
    selectAll();
}

bool TDWCurrencyEdit::Validate()
{
    if (text().isEmpty()) {
        // An empty text means a zero amount, shown again in the currency format.
        SetValue(Money());
        return true;
    }
    const std::optional<Money> x = Money::parse(text());
    if (!x) {
        QApplication::beep();
        ShowError(CurrencyFormatMessage);
        return false;
    }
    // SetValue puts the text back into the currency format after a good check.
    SetValue(*x);
    return true;
}
