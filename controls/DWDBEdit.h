#pragma once

#include <QLineEdit>
#include <QPointer>

class Field;
class Table;

// An edit control bound to one field of a table component's current record.
// It shows the field's text (the extension's, when the field has one), takes
// only the characters the extension allows and as many as fit, and hands the
// typed text to the field when the focus leaves it. A refused text keeps the
// focus in the control.
class TDWDBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDWDBEdit(QWidget *parent = nullptr);

    void SetDataField(Table *table, const QString &fieldName);
    Field *field() const;
    // Stores a typed text in the field (the table goes into edit mode);
    // false when it was refused.
    bool UpdateRecord();

signals:
    // The focus has gone to another control of the window and the typed
    // text, if any, is in the field.
    void exited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showField();
    // The field takes the name of this edit's label for its messages.
    void nameField();
    bool acceptsTyping(QChar &c) const;
    QPointer<Table> m_table;
    QString m_fieldName;
    bool m_modified = false;
    bool m_updating = false;
};
