/*
 * Looks up facts about a course for the windows: the participants of the categories that run it in
 * a stage, its name, and its summed length and climb. Participants are collected through tables
 * opened anew on the same databases, so the caller's Kat and Teiln cursors stay where they are;
 * the length sum puts the caller's filter back afterwards.
 */
#include "core/CourseInfo.h"

#include "core/PXWKZeiten_p.h"

using namespace pxwkzeiten;

void CollectTeilnOfCourse(Table &bahnen, Table &kat, Table &teiln, QList<qint32> &list, int stage)
{
    list.clear();
    // A stage of 0 or below is treated as stage 1.
    if (stage < 1)
        stage = 1;
    const int bahnNr = bahnen.fieldByName(QStringLiteral("BahnNr")).asInteger();
    Table ownKat(kat.databaseName(), kat.tableName());
    Table ownTeiln(teiln.databaseName(), teiln.tableName());
    ownTeiln.setIndexName(QStringLiteral("KatNr"));
    ownKat.open();
    ownTeiln.open();
    const QString bahnField = sf("BahnNr", stage);
    for (ownKat.first(); !ownKat.eof(); ownKat.next()) {
        if (ownKat.fieldByName(bahnField).asInteger() != bahnNr)
            continue;
        const int katNr = ownKat.fieldByName(QStringLiteral("KatNr")).asInteger();
        // The KatNr index with a one-key range limits Teiln to this category's participants.
        ownTeiln.setRange({katNr}, {katNr});
        for (ownTeiln.first(); !ownTeiln.eof(); ownTeiln.next())
            list.append(ownTeiln.fieldByName(QStringLiteral("IdNr")).asInteger());
    }
}

QString CourseNameByNr(int courseNr, Table &bahnen)
{
    if (courseNr < 0)
        return {};
    KeepPosition keep(bahnen);
    try {
        if (moveTo(bahnen, QStringLiteral("BahnNr"), courseNr))
            return bahnen.fieldByName(QStringLiteral("Bez")).asString();
    } catch (const std::exception &) {
    }
    return QStringLiteral("???");
}

void SumCourseLength(int courseNr, Table &bahnTeil, int &climb, double &length)
{
    climb = 0;
    length = 0.0;
    const QList<FilterCondition> previousFilter = bahnTeil.filter();
    KeepPosition keep(bahnTeil);
    try {
        bahnTeil.setFilter({{QStringLiteral("BahnNr"), courseNr}});
        for (bahnTeil.first(); !bahnTeil.eof(); bahnTeil.next()) {
            // Negative climb or length values add nothing: climbs of 120, -5 and 80 sum to 200.
            climb += std::max(0, bahnTeil.fieldByName(QStringLiteral("BahnHm")).asInteger());
            length += std::max(0.0, bahnTeil.fieldByName(QStringLiteral("BahnKm")).asFloat());
        }
    } catch (const std::exception &) {
        // A failed read gives 0 and 0 rather than a partial sum.
        climb = 0;
        length = 0.0;
    }
    try {
        bahnTeil.setFilter(previousFilter);
    } catch (const std::exception &) {
    }
}
