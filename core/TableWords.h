#pragma once

#include <QString>

// What a table holds, in the words of the program's users ("Kategorien",
// "Zeiten der Teilnehmer"), for the messages that name the table a fault
// lies in; letter case ignored; a name that is no table of these lists
// (a file, a folder) as it is.
QString TableWord(const QString &tableName);
