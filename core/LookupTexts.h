#pragma once

#include <QString>

class Table;

// Texts that lists and reports show for clubs, addresses and categories.
// They never fail: a record that cannot be read gives "???". The ...ByNr and
// ...ById helpers move the given table's cursor.

// The text of a record that cannot be found or read.
const QString &LookupUnknownText();

// Abk + " " + Ort of the club record the table stands on; Ort alone without Abk.
QString ClubNameAbkOrt(const Table &club);
// Ort + " " + Abk; Ort alone without Abk.
QString ClubNameOrtAbk(const Table &club);
// Strasse, Zus, PLZ and Ort joined by ", " (empty parts included); with the name in front.
QString AddressText(const Table &address, bool withName);
// The address with that IdNr; empty when there is none.
QString AddressTextById(int id, Table &address, bool withName);
// Empty for a number below 0; "???" when no club has the number.
QString ClubNameByNr(int clubNr, Table &club);
// Empty for a number below 0; "???" when no category has the number.
QString KatKurzByNr(int katNr, Table &kat);
QString KatLangByNr(int katNr, Table &kat);

// Divides the record's Name by the layout (SplitName) into Name and Vorname.
// The table must be in edit or insert mode. Method 3 leaves both as they are.
void SplitNameField(Table &table, int method);
