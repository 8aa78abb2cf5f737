/*
 * Attaches text conversion to table fields. A TDWFieldEX object hooks a Field's onGetText and
 * onSetText and marks itself in the field's tag, so the field's display and edit text go through
 * its GetText and SetText. The kinds here convert times, integers, years, amounts, two-letter
 * yes/no values and lookup numbers. A SetText that cannot read its text reports the error and
 * calls Abort. The lookup kinds read number/text pairs from a reference table in LoadList and
 * resolve typed text against them, opening a grid pick list when the text is not accepted. They
 * also cache display texts per table and data generation.
 */
#include "controls/DWFieldEX.h"

#include "controls/DWDBGrid.h"
#include "core/LookupTexts.h"
#include "core/MsgBox.h"
#include "core/TextUtil.h"
#include "platform/SilentAbort.h"
#include "platform/SystemFormats.h"
#include "platform/Table.h"

#include <QApplication>

bool FieldTakesChar(const Field &field, QChar c)
{
    // Control characters such as Backspace always pass.
    if (c.category() == QChar::Other_Control)
        return true;
    // Integer fields take digits and signs; float fields also take the system decimal separator
    // and an exponent letter. Any other type takes everything.
    const bool digitOrSign = (c >= '0' && c <= '9') || c == '+' || c == '-';
    if (IsIntegerType(field.dataType()))
        return digitOrSign;
    if (IsFloatType(field.dataType()))
        return digitOrSign || c == SystemFormats::current().decimalSeparator || c == 'E' || c == 'e';
    return true;
}

// --- TDWFieldEX --------------------------------------------------------------

TDWFieldEX::TDWFieldEX(QObject *parent) : QObject(parent) {}

// The field is unhooked so it keeps no callbacks into a deleted object.
TDWFieldEX::~TDWFieldEX() { SetField(nullptr); }

// Answers m_field only while m_table is non-null.
Field *TDWFieldEX::field() const { return m_table ? m_field : nullptr; }

// Null when the tag holds no TDWFieldEX.
TDWFieldEX *TDWFieldEX::of(const Field &field) { return qobject_cast<TDWFieldEX *>(field.tag); }

void TDWFieldEX::SetField(Field *f)
{
    // Only unhooks a field still tagged with this object, so another object that took it over
    // keeps its hooks.
    if (Field *old = field(); old && old->tag == this) {
        old->tag = nullptr;
        old->onGetText = nullptr;
        old->onSetText = nullptr;
    }
    m_field = f;
    m_table = f ? &f->table() : nullptr;
    if (!f)
        return;
    f->tag = this;
    // The callbacks capture this; the destructor and SetField(nullptr) remove them again.
    f->onGetText = [this](const Field &fld, bool display) { return GetText(fld.value(), display); };
    f->onSetText = [this](Field &fld, const QString &text) { SetText(fld, text); };
}

void TDWFieldEX::SetNegativErlaubt(bool allowed)
{
    m_negativErlaubt = allowed;
    SetCharSet();
}

bool TDWFieldEX::IsValidChar(QChar &c) const { return IsCharAllowed(m_charSet, c); }

void TDWFieldEX::SetCharSet() { m_charSet.clear(); }

QString TDWFieldEX::GetText(const QVariant &value, bool) const
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

void TDWFieldEX::SetText(Field &field, const QString &text)
{
    // An empty text sets the field to null.
    if (text.isEmpty())
        field.clear();
    else
        field.setValue(text);
}

namespace {
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
} // namespace

// --- TDWFieldEXWKZeit --------------------------------------------------------

TDWFieldEXWKZeit::TDWFieldEXWKZeit(QObject *parent) : TDWFieldEX(parent) { SetWKZeitTyp(MMMSS); }

void TDWFieldEXWKZeit::SetWKZeitTyp(int format)
{
    m_wkZeitTyp = format;
    ValidLength = WKZeitValidLength(format);
    SetCharSet();
}

bool TDWFieldEXWKZeit::IsValidChar(QChar &c) const
{
    c = c.toUpper();
    return TDWFieldEX::IsValidChar(c);
}

void TDWFieldEXWKZeit::SetCharSet() { m_charSet = WKZeitCharSet(m_wkZeitTyp); }

QString TDWFieldEXWKZeit::GetText(const QVariant &value, bool) const
{
    if (isNull(value))
        return {};
    // The stored integer is read as a time and shown with the Absolute setting and zero time of
    // this moment.
    return WKZeitFieldText(TWKZeit(value.toLongLong()), m_wkZeitTyp, Absolute, zeroTime());
}

void TDWFieldEXWKZeit::SetText(Field &field, const QString &text)
{
    // An unreadable text is reported and the edit aborted, and the field is not written.
    const std::optional<TWKZeit> t = WKZeitFieldEntry(text, m_wkZeitTyp, Absolute, zeroTime());
    if (!t) {
        ShowError(WKZeitFormatMessageFor(m_wkZeitTyp, Absolute));
        Abort();
    }
    field.setValue(*t);
}

// --- TDWFieldEXInteger -------------------------------------------------------

TDWFieldEXInteger::TDWFieldEXInteger(QObject *parent) : TDWFieldEX(parent)
{
    ValidLength = 5;
    SetCharSet();
}

void TDWFieldEXInteger::SetCharSet() { m_charSet = IntegerCharSet(m_negativErlaubt); }

QString TDWFieldEXInteger::GetText(const QVariant &value, bool) const
{
    // IntegerFieldText gets the null flag and ShowNull separately, since toLongLong alone gives 0
    // for null.
    return IntegerFieldText(isNull(value), value.toLongLong(), ShowNull);
}

void TDWFieldEXInteger::SetText(Field &field, const QString &text)
{
    if (text.isEmpty()) {
        // An empty text stores -1, not null.
        field.setValue(-1);
        return;
    }
    const std::optional<int> n = ParseWholeNumber(text);
    if (!n) {
        QApplication::beep();
        ShowError(IntegerFormatMessage(m_negativErlaubt));
        Abort();
    }
    field.setValue(*n);
}

// --- TDWFieldEXJgg -----------------------------------------------------------

TDWFieldEXJgg::TDWFieldEXJgg(QObject *parent) : TDWFieldEXInteger(parent)
{
    // Room for a full year: a typed "1999" must arrive whole, not as "19".
    ValidLength = 4;
}

QString TDWFieldEXJgg::GetText(const QVariant &value, bool) const { return isNull(value) ? QString() : JggToStr(value); }

void TDWFieldEXJgg::SetText(Field &field, const QString &text)
{
    TDWFieldEXInteger::SetText(field, text);
    // The typed year is read by the integer conversion, and the field then stores JggFromYear of
    // it, for example JggFromYear(1999) for "1999".
    if (!field.isNull())
        field.setValue(JggFromYear(field.asInteger()));
}

// --- TDWFieldEXCurrency ------------------------------------------------------

TDWFieldEXCurrency::TDWFieldEXCurrency(QObject *parent) : TDWFieldEX(parent)
{
    ValidLength = 9;
    ValidDec = 2;
    SetCharSet();
}

void TDWFieldEXCurrency::SetCharSet() { m_charSet = CurrencyCharSet(m_negativErlaubt); }

QString TDWFieldEXCurrency::GetText(const QVariant &value, bool display) const
{
    if (isNull(value))
        return {};
    const Money m = Money::fromDouble(value.toDouble());
    const Field *f = field();
    // Only the display text of a Currency field uses the currency format; editing and other types
    // show the plain number with ValidDec decimals.
    if (display && f && f->dataType() == FieldType::Currency)
        return m.toCurrencyString(ValidDec);
    return m.toFixed(ValidDec);
}

void TDWFieldEXCurrency::SetText(Field &field, const QString &text)
{
    if (text.isEmpty()) {
        // An empty text stores 0.0, not null.
        field.setValue(0.0);
        return;
    }
    const std::optional<Money> m = Money::parse(text);
    if (!m) {
        QApplication::beep();
        ShowError(CurrencyFormatMessage);
        Abort();
    }
    field.setValue(m->toDouble());
}

// --- TDWFieldEXBoolean -------------------------------------------------------

TDWFieldEXBoolean::TDWFieldEXBoolean(QObject *parent) : TDWFieldEX(parent)
{
    ValidLength = 1;
    SetCharSet();
}

void TDWFieldEXBoolean::SetTxTrue(const QString &text)
{
    // Only a letter of the text is kept, and the character set is rebuilt so both letters can be
    // typed.
    m_txTrue = BooleanLetter(text);
    SetCharSet();
}

void TDWFieldEXBoolean::SetTxFalse(const QString &text)
{
    m_txFalse = BooleanLetter(text);
    SetCharSet();
}

void TDWFieldEXBoolean::SetCharSet() { m_charSet = BooleanCharSet(m_txTrue, m_txFalse); }

QString TDWFieldEXBoolean::GetText(const QVariant &value, bool) const
{
    return BooleanFieldText(isNull(value), value.toBool(), m_txTrue, m_txFalse);
}

void TDWFieldEXBoolean::SetText(Field &field, const QString &text) { field.setValue(BooleanEntry(text, m_txTrue)); }

// --- lookups -----------------------------------------------------------------

TDWFieldEXLB::TDWFieldEXLB(QObject *parent) : TDWFieldEX(parent) {}

void TDWFieldEXLB::LoadList()
{
    // The base version only empties the list and forgets the grid column; overrides fill the list
    // through loadFrom.
    m_list.clear();
    m_column = -1;
}

void TDWFieldEXLB::loadFrom(const char *numberField, const std::function<QString(const Table &)> &text,
                            const std::function<QString(const Table &)> &shortName)
{
    // Called by class name so an override of LoadList is not entered again.
    TDWFieldEXLB::LoadList();
    if (!m_refTable)
        return;
    Table &t = *m_refTable;
    try {
        LookupList list;
        // Walks the reference table from first to last record, moving its cursor. The new list
        // replaces m_list only after the whole walk succeeds.
        t.first();
        while (!t.eof()) {
            list.add(text(t), t.fieldByName(numberField).asInteger(), shortName ? shortName(t) : QString());
            t.next();
        }
        m_list = std::move(list);
    } catch (const std::exception &) {
        m_list.clear();
        ShowDBError("Datenbank inkonsistent", t.tableName());
    }
}

void TDWFieldEXLB::AttachToGrid(TDWDBGrid *grid, const QString &fieldName)
{
    // LoadList is virtual, so each kind refills its own list; the pick list is set only when the
    // grid has a column for the field.
    LoadList();
    m_grid = grid;
    m_gridFieldName = fieldName;
    m_column = grid ? grid->FindColumn(fieldName) : -1;
    if (m_column >= 0)
        grid->SetPickList(m_column, m_list.texts());
}

void TDWFieldEXLB::SetText(Field &field, const QString &text)
{
    // Without a grid, a reference table or a hooked field, an edit is refused.
    if (!m_grid || !m_refTable || !this->field())
        Abort();
    const LookupList::Result r = m_list.resolve(text);
    if (r.accepted()) {
        field.setValue(r.number);
        return;
    }
    // The user picks from the list instead; the field keeps its value.
    if (m_column >= 0)
        m_grid->DropDownPickList(m_column, text, r.index);
    Abort();
}

TDWFieldEXKatKurz::TDWFieldEXKatKurz(QObject *parent) : TDWFieldEXLB(parent) { ValidLength = 6; }

void TDWFieldEXKatKurz::LoadList()
{
    // KatNr supplies the number and KatKurz the text, with no short name.
    loadFrom("KatNr", [](const Table &t) { return t.fieldByName("KatKurz").asString(); });
}

QString TDWFieldEXLB::ShownText(int nr, const std::function<QString()> &read) const
{
    // Callers check m_refTable before calling.
    const Table *table = m_refTable.data();
    // An inactive table is read directly and nothing is cached.
    if (!table->active())
        return read();
    // The cache is dropped when the table changes or its data generation moves, so changed records
    // show their new text.
    if (table != m_shownTable || table->dataGeneration() != m_shownGeneration) {
        m_shown.clear();
        m_shownTable = table;
        m_shownGeneration = table->dataGeneration();
    }
    const auto found = m_shown.constFind(nr);
    if (found != m_shown.cend())
        return *found;
    const QString text = read();
    // A record not found (or not readable just now) is asked again.
    if (text != LookupUnknownText())
        m_shown.insert(nr, text);
    return text;
}

QString TDWFieldEXKatKurz::GetText(const QVariant &value, bool) const
{
    if (isNull(value) || !m_refTable)
        return {};
    const int nr = value.toInt();
    return ShownText(nr, [&] { return KatKurzByNr(nr, *m_refTable); });
}

TDWFieldEXClub::TDWFieldEXClub(QObject *parent) : TDWFieldEXLB(parent) { ValidLength = 41; }

void TDWFieldEXClub::LoadList()
{
    // The wait cursor covers the whole walk; loadFrom catches std::exception itself, so the
    // restore below is reached for those errors.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loadFrom("ClubNr", [](const Table &t) { return ClubNameOrtAbk(t); },
             [](const Table &t) { return t.fieldByName(QStringLiteral("Abk")).asString(); });
    QApplication::restoreOverrideCursor();
}

QString TDWFieldEXClub::GetText(const QVariant &value, bool display) const
{
    if (isNull(value) || !m_refTable)
        return {};
    const int nr = value.toInt();
    // Display text comes through the cache; the edit text below is the same ClubNameOrtAbk text
    // that LoadList gives the list entries.
    if (display)
        return ShownText(nr, [&] { return ClubNameByNr(nr, *m_refTable); });
    // While editing, the text of the club's lookup entry.
    if (nr < 0)
        return {};
    try {
        // locate moves the reference table's cursor; a missing club or an error gives an empty
        // text.
        return m_refTable->locate("ClubNr", nr) ? ClubNameOrtAbk(*m_refTable) : QString();
    } catch (const std::exception &) {
        return {};
    }
}

void ShowClubAndKatByName(QObject *owner, Table &teiln, Table *club, Table *kat)
{
    // Both objects belong to owner and hook the ClubNr and KatNr fields of teiln; with a null
    // reference table the list stays empty and the texts are empty.
    auto *clubEx = new TDWFieldEXClub(owner);
    clubEx->SetRefTable(club);
    clubEx->SetField(&teiln.fieldByName(QStringLiteral("ClubNr")));
    clubEx->LoadList();
    auto *katEx = new TDWFieldEXKatKurz(owner);
    katEx->SetRefTable(kat);
    katEx->SetField(&teiln.fieldByName(QStringLiteral("KatNr")));
    katEx->LoadList();
}
