/*
 * Binds a line edit to one named field of a table's current record. SetDataField connects the
 * table's record, refresh, state and field signals to showField, which shows the field's edit text
 * while the edit has focus and its display text otherwise. Key presses are checked against the
 * field's extension, or its type and size, before the line edit sees them. Enter or losing focus
 * calls UpdateRecord, which writes the typed text into the field. m_modified marks typed text not
 * yet stored, and m_updating marks a write in progress so that the field's change signal and the
 * focus handling ignore it.
 */
#include "controls/DWDBEdit.h"

#include "controls/DWFieldEX.h"
#include "controls/WindowUtil.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

TDWDBEdit::TDWDBEdit(QWidget *parent) : QLineEdit(parent)
{
    // Only user edits set the flag; setText from showField does not emit textEdited, so shown
    // values never count as typed.
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

void TDWDBEdit::SetDataField(Table *table, const QString &fieldName)
{
    // The old table's connections are dropped so that its signals no longer refresh this edit.
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    m_fieldName = fieldName;
    m_modified = false;
    if (table) {
        // Another record, a refresh or a cancelled edit shows the field anew.
        connect(table, &Table::currentChanged, this, &TDWDBEdit::showField);
        connect(table, &Table::dataChanged, this, &TDWDBEdit::showField);
        connect(table, &Table::stateChanged, this, [this] {
            if (m_table && m_table->state() == TableState::Browse)
                showField();
        });
        connect(table, &Table::fieldChanged, this, [this](int index) {
            if (Field *f = field(); f && f->index() == index && !m_updating)
                showField();
        });
        nameField();
        // The hook is set only if the field has none yet, so the first control bound to the field
        // keeps it. The QPointer makes the hook do nothing once this edit is destroyed.
        if (Field *f = field(); f && !f->onFocusControl) {
            QPointer<TDWDBEdit> self(this);
            f->onFocusControl = [self](Field &) {
                if (self)
                    self->setFocus(Qt::OtherFocusReason);
            };
        }
    }
    showField();
}

void TDWDBEdit::nameField()
{
    // A message about the field names it as its label here does; the label
    // may be placed only after the edit was bound, so this is done again
    // when the edit shows.
    if (Field *f = field()) {
        const QString caption = ControlCaption(this);
        if (!caption.isEmpty())
            f->displayLabel = caption;
    }
}

void TDWDBEdit::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    nameField();
}

Field *TDWDBEdit::field() const
{
    return m_table && m_table->active() ? m_table->findField(m_fieldName) : nullptr;
}

void TDWDBEdit::showField()
{
    Field *f = field();
    m_modified = false;
    // An empty table shows an empty text instead of a value from no record.
    if (!f || m_table->isEmpty()) {
        setText(QString());
        return;
    }
    setText(hasFocus() ? f->editText() : f->displayText());
}

bool TDWDBEdit::acceptsTyping(QChar &c) const
{
    Field *f = field();
    if (!f)
        return false;
    if (TDWFieldEX *ext = TDWFieldEX::of(*f)) {
        // A full text refuses more characters unless a selection will be replaced. For example,
        // with ValidLength 5, typing into "12345" with nothing selected beeps.
        if (!hasSelectedText() && ext->ValidLength > 0 && text().size() >= ext->ValidLength)
            return false;
        return ext->IsValidChar(c);
    }
    if (f->dataType() == FieldType::String && f->size() > 0 && !hasSelectedText() && text().size() >= f->size())
        return false;
    return FieldTakesChar(*f, c);
}

void TDWDBEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && typed.size() == 1 && typed[0].isPrint()) {
        QChar c = typed[0];
        if (!acceptsTyping(c)) {
            QApplication::beep();
            return;
        }
        // acceptsTyping may change the character through its reference, so the key is replayed
        // carrying the changed character.
        if (c != typed[0]) {
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString(c));
            QLineEdit::keyPressEvent(&changed);
            return;
        }
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_modified) {
        UpdateRecord();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool TDWDBEdit::UpdateRecord()
{
    Field *f = field();
    // If nothing was typed or there is no field, this counts as success, so the focus can leave.
    if (!m_modified || !f)
        return true;
    Table &t = *m_table;
    m_updating = true;
    bool ok = false;
    try {
        if (t.state() == TableState::Browse)
            t.edit();
        f->setText(text());
        ok = true;
    } catch (const SilentAbort &) {
    } catch (const EngineError &e) {
        ShowDBISAMError(e, t.tableName());
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
    }
    m_updating = false;
    if (!ok) {
        setFocus(Qt::OtherFocusReason);
        return false;
    }
    m_modified = false;
    // The text is read back from the field, since the field may present the stored value
    // differently.
    setText(hasFocus() ? f->editText() : f->displayText());
    return true;
}

void TDWDBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Text being typed is kept; otherwise the field's edit form replaces its display form.
    if (!m_modified)
        if (Field *f = field(); f && !m_table->isEmpty())
            setText(f->editText());
}

void TDWDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Window switches and popups leave the typed text pending, and focus changes caused by
    // UpdateRecord's own write are ignored.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason || m_updating)
        return;
    // exited is emitted only after a successful store; on failure UpdateRecord has already taken
    // the focus back.
    if (UpdateRecord()) {
        showField();
        emit exited();
    }
}
