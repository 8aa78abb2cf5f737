#pragma once

#include "finish/CardEntry.h"

#include "core/TableDefs.h"
#include "platform/Database.h"
#include "testing/TableRows.h"

#include <QDate>
#include <QString>

#include <functional>

// The competition the card readout's station tests read into: one course
// with control 31, one category, and `runners` runners with the cards
// cardOf(1) .. cardOf(runners), each started a minute after the zero time.
inline void MakeReadoutCompetition(const QString &folder, int runners, const std::function<qint32(int)> &cardOf)
{
    Database &d = Database::open(folder, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    AddRow(folder, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartZ11", 36000001}, {"StartTyp1", 1}});
    AddRow(folder, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    AddRow(folder, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", 31}});
    AddRow(folder, "Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}, {"BahnNr1", 1},
                           {"StartTyp1", 1}});
    for (int id = 1; id <= runners; ++id)
        AddRow(folder, "Teiln", {{"IdNr", id}, {"StartNr", id}, {"Name", QString("Läufer %1").arg(id)},
                                 {"KatNr", 1}, {"SIKartenNr1", cardOf(id)}, {"Start1", 600}});
}

// The card desk as the readout runs it without questions: finish times read
// from the card, logged to logFile.
inline TCardEntrySettings SilentReadoutSettings(TWKZeit zeroTime, const QDate &zeroDate, const QString &logFile)
{
    TCardEntrySettings settings;
    settings.mode = TCardEntryMode::Silent;
    settings.zeroTime = zeroTime;
    settings.zeroDate = zeroDate;
    settings.readFinishTime = true;
    settings.logFile = logFile;
    return settings;
}
