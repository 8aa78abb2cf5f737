#pragma once

#include "core/Money.h"
#include "core/WKZeit.h"

#include <QLineEdit>

#include <functional>

// Edit controls of dialogs and option panels that are not bound to a table
// field. Each filters the typed characters (a refused character beeps) and
// checks its text when the focus leaves it: a text it cannot take is
// reported and the focus goes back to the control.
class TDWEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDWEdit(QWidget *parent = nullptr);

    // Control characters always; every character when the set is empty.
    // May change the character (the time edit upper-cases it).
    virtual bool IsValidChar(QChar &c) const;
    virtual void SetCharSet();
    // The check run when the focus leaves; false keeps the focus here.
    virtual bool Validate();
    // Runs Validate; on false puts the focus back. Answers the result.
    virtual bool ExitCheck();
    virtual void EnterHook();
    // A mandatory field: an empty text focuses the control, shows
    // "unvollstaendige Eingabe" and aborts the action silently.
    virtual bool CheckRequired();

    const QString &charSet() const { return m_charSet; }
    // The most characters typing may give (0: no limit). Unlike the line
    // edit's own maximum it never cuts a text the program sets.
    int typingLimit() const { return m_typingLimit; }
    void setTypingLimit(int limit) { m_typingLimit = limit; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    QString m_charSet;

private:
    int m_typingLimit = 0;
    bool m_checking = false;
    bool m_returning = false;   // the focus comes back after a failed check
};

// A time in a chosen format, relative to the zero time or as a clock time.
class TDWWKZeitEdit : public TDWEdit
{
    Q_OBJECT
public:
    explicit TDWWKZeitEdit(QWidget *parent = nullptr);

    bool IsValidChar(QChar &c) const override;
    void SetCharSet() override;
    bool Validate() override;

    int WKZeitTyp() const { return m_wkZeitTyp; }
    void SetWKZeitTyp(int format);
    // The time given by SetTime while nobody edited the text shown for it,
    // else the time the text was read as when the focus left.
    TWKZeit Time() const { return m_time; }
    void SetTime(TWKZeit t);
    // Shows the time again when the zero time changed since it was shown
    // and nobody edited the text: a clock time follows the zero time.
    void FollowZeroTime();
    TWKZeit ZeroTime() const { return m_zeroTimeNow ? m_zeroTimeNow() : m_zeroTime; }
    void SetZeroTime(TWKZeit zero) { m_zeroTime = zero; }
    // The zero time as it is now, asked at each conversion in place of the
    // one set: another workstation may change it while the edit is shown.
    void SetZeroTimeNow(std::function<TWKZeit()> now) { m_zeroTimeNow = std::move(now); }
    bool Absolute() const { return m_absolute; }
    void SetAbsolute(bool absolute);

private:
    void showTime();
    // The placeholder says the format the edit reads.
    void showFormat();
    int m_wkZeitTyp = MMMSS;
    TWKZeit m_time = WKZeitNone;
    // The text shown for m_time, and the zero time it was made with.
    QString m_shownText;
    TWKZeit m_shownZero = WKZeitNone;
    TWKZeit m_zeroTime = WKZeitNone;
    std::function<TWKZeit()> m_zeroTimeNow;
    bool m_absolute = false;
};

class TDWIntegerEdit : public TDWEdit
{
    Q_OBJECT
public:
    explicit TDWIntegerEdit(QWidget *parent = nullptr);

    void SetCharSet() override;
    bool Validate() override;

    int Value() const { return m_value; }
    void SetValue(int n);
    bool NegativErlaubt() const { return m_negativErlaubt; }
    void SetNegativErlaubt(bool allowed);
    bool ShowNull() const { return m_showNull; }
    void SetShowNull(bool show);

private:
    int m_value = 0;
    bool m_negativErlaubt = false;
    bool m_showNull = false;
};

// An amount: shown in the currency format, edited as a plain number.
class TDWCurrencyEdit : public TDWEdit
{
    Q_OBJECT
public:
    explicit TDWCurrencyEdit(QWidget *parent = nullptr);

    void SetCharSet() override;
    bool Validate() override;
    void EnterHook() override;

    Money Value() const { return m_value; }
    void SetValue(Money x);
    bool NegativErlaubt() const { return m_negativErlaubt; }
    void SetNegativErlaubt(bool allowed);

private:
    Money m_value;
    bool m_negativErlaubt = false;
};
