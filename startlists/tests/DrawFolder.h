/*
 * Builds a temporary competition folder with every competition table and offers helpers for the
 * draw tests. The helpers write rows through AddRow, change or read one field of a located row,
 * and turn the Teiln table into TDrawTeiln records. The folder's database is opened in the
 * constructor and released in the destructor, which also frees the competition data so the next
 * use starts without this folder.
 */
#pragma once

// A competition folder for the draw and numbering tests, with helpers that
// add categories, courses, clubs and participants and read them back.

#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "startlists/StlDraw.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

class DrawFolder
{
public:
    DrawFolder()
    {
        folder = m_dir.path();
        Database &d = Database::open(folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
    }
    ~DrawFolder()
    {
        Database::release(folder);
        FreeWKDaten();
    }

    void add(const QString &table, const std::map<QString, QVariant> &values) { AddRow(folder, table, values); }
    // Writes the stage-1 start fields of a category. KatKurz and KatLang are made from the number,
    // a course of -1 means none, and the start box defaults to 1.
    void addKat(int nr, TWKZeit startZ1, TWKZeit interval, int type, int vakant, int bahnNr = -1, int box = 1)
    {
        add("Kat", {{"KatNr", nr}, {"KatKurz", QString("K%1").arg(nr)}, {"KatLang", QString("Kategorie %1").arg(nr)},
                    {"StartZ11", startZ1}, {"StartInt1", interval}, {"StartTyp1", type}, {"Vakant", vakant},
                    {"Startbox1", box}, {"BahnNr1", bahnNr}});
    }
    void addClub(int nr, const QString &ort) { add("Club", {{"ClubNr", nr}, {"Ort", ort}}); }
    // Stage-1 block and start number default to -1 and the start time to WKZeitNone; an empty name
    // becomes "Läufer <id>".
    void addTeiln(int id, int katNr, int clubNr, int block = -1, TWKZeit start = WKZeitNone, int stno = -1,
                  const QString &name = {})
    {
        add("Teiln", {{"IdNr", id}, {"KatNr", katNr}, {"ClubNr", clubNr}, {"StBlock1", block}, {"Start1", start},
                      {"StartNr", stno}, {"Name", name.isEmpty() ? QString("Läufer %1").arg(id) : name}});
    }
    // Edits one field of the row whose key equals nr. If the row is not found, ASSERT_TRUE returns
    // from the helper and nothing is written.
    void set(const QString &table, const QString &key, int nr, const QString &field, const QVariant &value)
    {
        Table t(folder, table);
        t.open();
        ASSERT_TRUE(t.locate(key, nr));
        t.edit();
        t.setValue(field, value);
        t.post();
    }
    QVariant value(const QString &table, const QString &key, int nr, const QString &field)
    {
        return RowValue(folder, table, key, nr, field);
    }

    // Every participant of the category (all when katNr < 0), by IdNr.
    std::vector<TDrawTeiln> teiln(int katNr = -1)
    {
        Table t(folder, "Teiln");
        t.open();
        std::vector<TDrawTeiln> list;
        for (t.first(); !t.eof(); t.next()) {
            TDrawTeiln p;
            p.IdNr = t.value("IdNr").toInt();
            p.KatNr = t.value("KatNr").toInt();
            p.ClubNr = t.value("ClubNr").toInt();
            p.StBlock = t.value("StBlock1").toInt();
            p.StartNr = t.value("StartNr").toInt();
            p.Start = t.value("Start1").toInt();
            p.Ziel = t.value("Ziel1").toInt();
            p.Name = t.value("Name").toString();
            if (katNr < 0 || p.KatNr == katNr)
                list.push_back(p);
        }
        return list;
    }

    TempHome home;
    QTemporaryDir m_dir;
    QString folder;
};
