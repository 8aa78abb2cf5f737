// Pieces of the checks the entry windows run before a record is stored.
#pragma once

#include "platform/Table.h"

#include <QList>

// A check that refuses the record: the text in an error box; the result is
// the field to focus.
QString Refuse(const QString &text, const QString &field);
// The refusal of a field left empty, naming it as the screen does.
QString RefuseIncomplete(const Field &field);
// The refusal of a number outside lo..hi.
QString RefuseOutOfRange(int lo, int hi, const QString &field);

// Nothing entered: null, a negative number, or a text of blanks only.
bool FieldMissing(const Field &field);

// A start field that holds no time: null, negative, or beyond the day.
bool NoStartTime(const Field &start);

// Whether a record other than the one t edits or inserts matches every
// condition (t keeps its edit and its position).
bool OtherRecordMatches(const Table &t, const QList<FilterCondition> &conditions);

// Another entry already holds the card: the error, then the question with No
// as the default. True: the card is entered all the same.
bool AcceptDuplicateCard(int card);
