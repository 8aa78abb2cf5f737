#pragma once

class TRptDocument;

#include <QString>
#include <QStringList>
#include <QVariant>

class Table;

// The rules of the categories window that need no screen: the next number
// and the values a new category starts with, the checks before a category
// is stored (in their order), the merge of two categories, and the lines of
// the category interface file. The window (entries/PXMldKategorienForm.h)
// shows and calls them.

// The lowest number a category may have, and the highest a user may give.
// Category 11000 is the program's reserve category; it lies above the range
// on purpose and never counts for the next number.
constexpr int KatNrMin = 1;
constexpr int KatNrMax = 9999;

// Highest KatNr in 1..9999 of the table + 1, at least 1.
int NextKatNr(const Table &kat);

// What a new category takes over from the one the cursor stands on.
struct KatNewValues
{
    QString kurz, lang;
    double startgeld = 0, startgeldEt = 0, startgeld2 = 0;
    bool maennlich = true;
    int typ1 = 0, typ2 = 0;
};
// From the current record of kat; the plain values when kat is empty.
KatNewValues RememberKatValues(const Table &kat);
// Writes the number and the remembered values into the record being inserted.
void FillNewKatRecord(Table &kat, int katNr, const KatNewValues &values);

struct KatCheckSettings
{
    bool ageAndSex = false; // the view option "Alter/Geschlecht": sex and lowest age required
    QString caption;        // of the fee question
};

// The category kat is editing or inserting, checked in this order: required
// fields, age and sex (only with the option), number range, unique number,
// unique short name (letter case ignored), no renumbering of a category in
// use (earlierKatNr: the number when the edit began, -1 for a new one), and
// the question whether a category without fee is meant. A refusal has been
// shown (error box; a "No" to the question shows nothing more); the result is
// then the name of the field to focus. Empty: the record may be stored.
QString CheckKatRecord(Table &kat, Table &teiln, int earlierKatNr, const KatCheckSettings &settings);

// Whether a participant of teiln belongs to the category.
bool KatInUse(Table &teiln, int katNr);

// Moves every participant of category `from` in the competition folder into
// `to` and deletes category `from`, all in one transaction: either all moved
// and the category gone, or nothing changed (the error is thrown). No
// participant in `from`, or from == to: nothing is changed, 0.
int MergeKat(const QString &folder, int from, int to);
// The merge with its messages (caption: the window's): "Keine Teilnehmer
// gefunden" or the count moved.
void RunKatMerge(const QString &folder, int from, int to, const QString &caption);

// The name of category type n of list 1 or 2, translated; empty when n is
// out of range.
QString KatTypeName(int list, int n);
// The translated type names of list 1 or 2.
QStringList KatTypeNames(int list);
// "M_Male" / "W_Female" translated; empty for null.
QString KatSexText(const QVariant &maennlich);

// The interface file: header and one line of the category kat stands on, in
// AppCfg().InterfaceFormat (0 delimited, 1 fixed width of 148 characters).
// The categories report: one row (line 1) per category of katNrs, in that
// order, into the document whose layout names the cells; returns the
// numbers written (a number without a category is left out).
QList<int> BuildKatReport(Table &kat, const QList<int> &katNrs, TRptDocument &doc);
QString KatInterfaceHeader();
QString KatInterfaceLine(const Table &kat);
