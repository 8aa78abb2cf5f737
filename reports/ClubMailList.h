#pragma once

#include "platform/TableSchema.h"

#include <QStringList>

class Table;

// The mail list of a report published as one HTML page per club: the
// addresses of each club with the page that goes to them. The window that
// sends the mails owns the list (an in-memory table of this shape).

// Name, ClubNr, OrtAbk (place and short name of the club), EMail, and
// HTMDatei: the page to attach, or null when the output has none for the club.
TableDef MailListDef();

// For a report grouped by club whose rows carry participant ids: one row per
// e-mail address of each club as it first appears (again after another club),
// with the page of that club from outputFiles (entry 1..; entry 0 is the main
// page).
void FillMailListFromParticipants(Table &reportRows, Table &teiln, Table &club, Table &adress, Table &mailList,
                                  const QStringList &outputFiles);
// The same for a report whose rows carry club numbers; the page names get the
// folder of the main page, since that output lists them without it.
void FillMailListFromClubs(Table &reportRows, Table &club, Table &adress, Table &mailList,
                           const QStringList &outputFiles);
