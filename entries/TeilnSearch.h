#pragma once

#include <QString>

class Table;

// The participant search by the key of the participant table's current sort
// order, without the dialog (entries/SuchTeilnForm.h shows it).

enum class SuchTeilnMode { None, Kategorie, Verein, StartNr, SIKarte, DBIdNr, Name };

// The card-number field of the stage: SIKartenNr + digit above 0, else SIKartenNr.
QString SIKartenFieldName(int stage);
// The mode the index decides; the first matching row of the list wins.
SuchTeilnMode SuchTeilnModeFor(const QString &indexName, const QString &cardField);

// What the entry of the mode must be before a search: "unvollständige
// Eingabe" naming what to type for an empty text in the typed modes, a number for the number
// modes. Empty: the entry will do.
QString SuchTeilnInputProblem(SuchTeilnMode mode, const QString &text);

// Moves teiln to the nearest record of its current order whose key is at
// least the entry (number or text; names and ids compare as the index does,
// letter case ignored). Card mode looks for the exact card first; when no
// participant has it the result is false and the table stands on the nearest
// card number. Other modes: true.
bool SearchTeiln(Table &teiln, SuchTeilnMode mode, const QString &entry, const QString &cardField);
