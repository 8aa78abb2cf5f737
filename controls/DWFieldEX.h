#pragma once

#include "core/FieldRules.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class Field;
class Table;
class TDWDBGrid;

// Display and entry rules attached to one table field: the text a value
// shows, what a typed text stores, which characters may be typed and how
// many. Binding puts the extension into the field's tag and installs its
// text hooks, so the grids and data-aware edits find it there.
// Characters a field without extension takes, as the database components
// always allowed them: integers digits and signs, floating-point numbers also
// the decimal separator and an exponent; every other kind anything.
bool FieldTakesChar(const Field &field, QChar c);

class TDWFieldEX : public QObject
{
    Q_OBJECT
public:
    explicit TDWFieldEX(QObject *parent = nullptr);
    ~TDWFieldEX() override;

    // Binds to the field (nullptr unbinds). The field must outlive the
    // binding or belong to a table that goes first.
    void SetField(Field *field);
    Field *field() const;
    // The extension bound to a field, or nullptr.
    static TDWFieldEX *of(const Field &field);

    int ValidLength = 24;   // 0: no limit
    int ValidDec = 0;
    bool NegativErlaubt() const { return m_negativErlaubt; }
    void SetNegativErlaubt(bool allowed);

    virtual bool IsValidChar(QChar &c) const;
    virtual void SetCharSet();
    // The text of a value of the field: shown (display) or being edited.
    virtual QString GetText(const QVariant &value, bool display) const;
    // Stores a typed text; refuses it after a message (or silently) with SilentAbort.
    virtual void SetText(Field &field, const QString &text);

protected:
    QString m_charSet;
    bool m_negativErlaubt = false;

private:
    QPointer<Table> m_table;
    Field *m_field = nullptr;
};

class TDWFieldEXWKZeit : public TDWFieldEX
{
    Q_OBJECT
public:
    explicit TDWFieldEXWKZeit(QObject *parent = nullptr);
    int WKZeitTyp() const { return m_wkZeitTyp; }
    void SetWKZeitTyp(int format);
    TWKZeit ZeroTime = WKZeitNone;
    // When set, the zero time as it is now, asked at each conversion in
    // place of ZeroTime: another workstation may change it while the field
    // is shown.
    std::function<TWKZeit()> ZeroTimeNow;
    bool Absolute = false;

    bool IsValidChar(QChar &c) const override;
    void SetCharSet() override;
    QString GetText(const QVariant &value, bool display) const override;
    void SetText(Field &field, const QString &text) override;

private:
    TWKZeit zeroTime() const { return ZeroTimeNow ? ZeroTimeNow() : ZeroTime; }
    int m_wkZeitTyp = MMMSS;
};

// -1 means not set and shows empty.
class TDWFieldEXInteger : public TDWFieldEX
{
    Q_OBJECT
public:
    explicit TDWFieldEXInteger(QObject *parent = nullptr);
    bool ShowNull = true;

    void SetCharSet() override;
    QString GetText(const QVariant &value, bool display) const override;
    void SetText(Field &field, const QString &text) override;
};

// The year of birth: typed with two or four digits, stored as the year
// within its century (JggFromYear), shown with two digits.
class TDWFieldEXJgg : public TDWFieldEXInteger
{
    Q_OBJECT
public:
    explicit TDWFieldEXJgg(QObject *parent = nullptr);

    QString GetText(const QVariant &value, bool display) const override;
    void SetText(Field &field, const QString &text) override;
};

// An amount, shown in the currency format and edited as a plain number.
class TDWFieldEXCurrency : public TDWFieldEX
{
    Q_OBJECT
public:
    explicit TDWFieldEXCurrency(QObject *parent = nullptr);

    void SetCharSet() override;
    QString GetText(const QVariant &value, bool display) const override;
    void SetText(Field &field, const QString &text) override;
};

// A yes/no flag shown as one letter.
class TDWFieldEXBoolean : public TDWFieldEX
{
    Q_OBJECT
public:
    explicit TDWFieldEXBoolean(QObject *parent = nullptr);
    QString txTrue() const { return m_txTrue; }
    QString txFalse() const { return m_txFalse; }
    void SetTxTrue(const QString &text);
    void SetTxFalse(const QString &text);

    void SetCharSet() override;
    QString GetText(const QVariant &value, bool display) const override;
    void SetText(Field &field, const QString &text) override;

private:
    QString m_txTrue = QStringLiteral("X");
    QString m_txFalse;
};

// A number shown and typed as the text of a record of another table.
class TDWFieldEXLB : public TDWFieldEX
{
    Q_OBJECT
public:
    explicit TDWFieldEXLB(QObject *parent = nullptr);

    Table *RefTable() const { return m_refTable; }
    void SetRefTable(Table *table) { m_refTable = table; }

    // Reads the entries; the base empties the list and forgets the grid column.
    virtual void LoadList();
    // Loads the list and serves the grid's column of the field: its pick list
    // becomes the entry texts.
    void AttachToGrid(TDWDBGrid *grid, const QString &fieldName);
    int GetCount() const { return m_list.count(); }
    const LookupList &list() const { return m_list; }

    void SetText(Field &field, const QString &text) override;

protected:
    // Reads every record of RefTable into the list; "Datenbank inkonsistent" on failure.
    // shortName, when given, is what else an entry is found by (a club's abbreviation).
    void loadFrom(const char *numberField, const std::function<QString(const Table &)> &text,
                  const std::function<QString(const Table &)> &shortName = {});
    // The text shown for a number, read by `read` from RefTable only when
    // it is not known yet or RefTable's records may have changed since (it
    // was read again or written): a grid asks for every cell it paints.
    QString ShownText(int nr, const std::function<QString()> &read) const;
    LookupList m_list;
    QPointer<Table> m_refTable;
    QPointer<TDWDBGrid> m_grid;
    QString m_gridFieldName;
    int m_column = -1;

private:
    mutable QHash<int, QString> m_shown;
    mutable const Table *m_shownTable = nullptr;
    mutable quint64 m_shownGeneration = 0;
};

class TDWFieldEXKatKurz : public TDWFieldEXLB
{
    Q_OBJECT
public:
    explicit TDWFieldEXKatKurz(QObject *parent = nullptr);
    void LoadList() override;
    QString GetText(const QVariant &value, bool display) const override;
};

class TDWFieldEXClub : public TDWFieldEXLB
{
    Q_OBJECT
public:
    explicit TDWFieldEXClub(QObject *parent = nullptr);
    void LoadList() override;
    QString GetText(const QVariant &value, bool display) const override;
};

// The club and category numbers of a participant table shown by the club's
// and the category's names, their lists read now; the extensions belong to owner.
void ShowClubAndKatByName(QObject *owner, Table &teiln, Table *club, Table *kat);
