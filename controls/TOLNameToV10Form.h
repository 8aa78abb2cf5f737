#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QRadioButton;
class Table;

// Asks how the runner names of an old archive, kept in one field, are to be
// divided into surname and first name. The old names can be browsed (and
// corrected) while choosing.
class TOLNameToV10Form : public QDialog
{
    Q_OBJECT
public:
    // Opens its own component on the table being split; when that fails the
    // dialog closes itself (Opened() is false then).
    explicit TOLNameToV10Form(Table &source, QWidget *parent = nullptr);
    ~TOLNameToV10Form() override;

    bool Opened() const { return m_opened; }
    // 1 "Nachname Vorname", 0 "Vorname Nachname", 2 "Nachname, Vorname",
    // 3 "Namen nicht teilen"; 1 when nothing is checked.
    int Method() const;

    QRadioButton *rb_SurnameFirst = nullptr;   // "Nachname Vorname"
    QRadioButton *rb_FirstNameFirst = nullptr; // "Vorname Nachname"
    QRadioButton *rb_SurnameComma = nullptr;   // "Nachname, Vorname"
    QRadioButton *rb_NoSplit = nullptr;        // "Namen nicht teilen"
    QLineEdit *fld_Name = nullptr;

    void MoveBy(int distance);

private:
    void ShowCurrent();
    void StoreEditedName();

    std::unique_ptr<Table> TeilnDB;
    bool m_opened = false;
};

// Shows TOLNameToV10Form on the table and returns the chosen method
// (1 when none was chosen or the dialog failed).
int AskNameSplitMethod(Table &table);
