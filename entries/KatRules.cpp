/*
 * Holds the category logic that needs no screen. Lookups that must not move the record being
 * edited, such as the next number and the uniqueness checks, read through SecondCursor. The merge
 * opens its own Teiln and Kat tables from the folder and changes both under one Transaction. The
 * report rows and interface lines read the fields of the record that kat stands on. CheckKatRecord
 * returns at the first failure, so only one refusal is shown per store attempt.
 */
#include "entries/KatRules.h"

#include "entries/RecordChecks.h"
#include "entries/SecondCursor.h"
#include "core/AppCfg.h"
#include "core/InterfaceLine.h"
#include "core/MLTranslator.h"
#include "core/Money.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/RptDocument.h"
#include "reports/RptValues.h"

namespace {

const QString KatNrF = QStringLiteral("KatNr");
const QString KatKurzF = QStringLiteral("KatKurz");

// Numbers of the interface file: 0 shown, null or negative empty.
QString numberText(const Field &f)
{
    if (f.isNull() || f.asInteger() < 0)
        return {};
    return QString::number(f.asInteger());
}

// Amounts go through Money with two decimals; for example 12.5 is written as "12.50".
QString amountText(const Field &f) { return Money::fromDouble(f.asFloat()).toFixed(2); }

} // namespace

int NextKatNr(const Table &kat)
{
    SecondCursor c(kat);
    // The filter KatNr <= 9999 keeps reserve numbers above the range out. Example: numbers 1, 4, 7
    // and 11000 become 1, 4, 7; last() gives 7 and the result is 8.
    c.table.setFilter({FilterCondition{KatNrF, KatNrMax, FilterCondition::LessEqual}});
    c.table.setIndexName(QString());
    // The refresh applies the new filter and index before the cursor is moved.
    c.table.refresh();
    if (c.table.isEmpty())
        return KatNrMin;
    c.table.last();
    // max keeps the result at least 1. Example: a last number of -3 gives -2, which becomes 1.
    return std::max(KatNrMin, c.table.fieldByName(KatNrF).asInteger() + 1);
}

KatNewValues RememberKatValues(const Table &kat)
{
    KatNewValues v;
    // For an empty table the struct's defaults are returned: empty names, fees 0, male, types 0.
    if (kat.isEmpty())
        return v;
    v.kurz = kat.fieldByName(KatKurzF).asString();
    v.lang = kat.fieldByName(QStringLiteral("KatLang")).asString();
    v.startgeld = kat.fieldByName(QStringLiteral("Startgeld")).asFloat();
    v.startgeldEt = kat.fieldByName(QStringLiteral("StartgeldEt")).asFloat();
    v.startgeld2 = kat.fieldByName(QStringLiteral("Startgeld2")).asFloat();
    v.maennlich = kat.fieldByName(QStringLiteral("Maennlich")).asBoolean();
    v.typ1 = kat.fieldByName(QStringLiteral("KatTyp1")).asInteger();
    v.typ2 = kat.fieldByName(QStringLiteral("KatTyp2")).asInteger();
    return v;
}

void FillNewKatRecord(Table &kat, int katNr, const KatNewValues &v)
{
    // Only these nine fields are set; others such as AlterVon keep whatever the insert gave them.
    kat.setValue(KatNrF, katNr);
    kat.setValue(KatKurzF, v.kurz);
    kat.setValue(QStringLiteral("KatLang"), v.lang);
    kat.setValue(QStringLiteral("Startgeld"), v.startgeld);
    kat.setValue(QStringLiteral("StartgeldEt"), v.startgeldEt);
    kat.setValue(QStringLiteral("Startgeld2"), v.startgeld2);
    kat.setValue(QStringLiteral("Maennlich"), v.maennlich);
    kat.setValue(QStringLiteral("KatTyp1"), v.typ1);
    kat.setValue(QStringLiteral("KatTyp2"), v.typ2);
}

bool KatInUse(Table &teiln, int katNr)
{
    // A negative number, such as the -1 of a new record, counts as not in use without a search.
    if (katNr < 0)
        return false;
    return teiln.locate(KatNrF, katNr);
}

QString CheckKatRecord(Table &kat, Table &teiln, int earlierKatNr, const KatCheckSettings &settings)
{
    // The first missing required field is refused, and its name is returned for focus.
    for (const char *name : {"KatNr", "KatKurz", "KatLang", "Startgeld"}) {
        if (FieldMissing(kat.fieldByName(QLatin1String(name))))
            return RefuseIncomplete(kat.fieldByName(QLatin1String(name)));
    }
    if (settings.ageAndSex) {
        for (const char *name : {"Maennlich", "AlterVon"}) {
            if (FieldMissing(kat.fieldByName(QLatin1String(name))))
                return RefuseIncomplete(kat.fieldByName(QLatin1String(name)));
        }
    }
    const int nr = kat.fieldByName(KatNrF).asInteger();
    // Example: 0 and 10000 are both refused with the range 1 to 9999.
    if (nr < KatNrMin || nr > KatNrMax)
        return RefuseOutOfRange(KatNrMin, KatNrMax, KatNrF);

    {
        // A match by number counts only when its bookmark differs from the record being edited.
        // The block releases the second cursor before the next check.
        SecondCursor other(kat);
        if (other.table.locate(KatNrF, nr) && other.table.bookmark() != OwnRecord(kat))
            return Refuse(QStringLiteral("Kategoriennummer schon vorhanden"), KatNrF);
    }
    // Two records may differ only in case; every match counts.
    if (OtherRecordMatches(kat, {FilterCondition{KatKurzF, kat.fieldByName(KatKurzF).asString(),
                                                 FilterCondition::Equal, true}}))
        return Refuse(QStringLiteral("Kurzbezeichnung schon vorhanden"), KatKurzF);
    // Example: editing category 5 to 6 while a participant still has KatNr 5 is refused. An
    // unchanged number, or -1 for a new record, skips the search.
    if (nr != earlierKatNr && KatInUse(teiln, earlierKatNr))
        return Refuse(QStringLiteral("Kategorie wird noch verwendet"), KatNrF);

    // A zero or negative fee triggers the question. "No" returns the field name without another
    // message; "Yes" falls through to the empty result, and the record may be stored.
    if (kat.fieldByName(QStringLiteral("Startgeld")).asFloat() <= 0
        && !AskYesNo(settings.caption, QStringLiteral("Diese Kategorie zahlt kein Startgeld?")))
        return QStringLiteral("Startgeld");
    return {};
}

int MergeKat(const QString &folder, int from, int to)
{
    if (from == to)
        return 0;
    Table teiln(folder, QStringLiteral("Teiln"));
    // Only participants of the source category are read, because the filter is set before the
    // transaction begins.
    teiln.setFilter({FilterCondition{KatNrF, from}});
    teiln.open();
    Transaction tx(teiln);
    teiln.refresh(); // inside the write lock: nobody adds a participant meanwhile
    const BatchRows rows = teiln.readBatch({KatNrF});
    // This return leaves tx uncommitted and skips the deletion, so a category with no participants
    // is kept.
    if (rows.size() == 0)
        return 0;
    {
        // The writer is scoped so that it finishes before the category is deleted and the
        // transaction is committed.
        BatchWrite write(teiln, {KatNrF});
        for (int i = 0; i < rows.size(); ++i) {
            // Each row gets the same value, to, in column 0, the only column of the batch (KatNr),
            // and is written back through its bookmark and change count.
            write.setInteger(0, to);
            write.write(rows.bookmark(i), rows.changeCount(i));
        }
    }
    Table kat(folder, QStringLiteral("Kat"));
    kat.open();
    // A missing source category is not an error; the moved participants still count.
    if (kat.locate(KatNrF, from))
        kat.deleteRecord();
    tx.commit();
    return rows.size();
}

void RunKatMerge(const QString &folder, int from, int to, const QString &caption)
{
    const int moved = MergeKat(folder, from, to);
    if (moved == 0)
        ShowMessageBox(caption, QStringLiteral("Keine Teilnehmer gefunden"));
    else
        ShowMessageBox(caption, MLTranslate(QStringLiteral("Anzahl Teilnehmer, die verschoben wurden:"))
                                    + QLatin1Char(' ') + QString::number(moved));
}

QStringList KatTypeNames(int list)
{
    // Any list number other than 2 reads the first list.
    const QStringList &keys = list == 2 ? WKDaten().CatType2Names : WKDaten().CatType1Names;
    QStringList names;
    for (const QString &k : keys)
        names << MLTranslate(k);
    return names;
}

QString KatTypeName(int list, int n)
{
    const QStringList &keys = list == 2 ? WKDaten().CatType2Names : WKDaten().CatType1Names;
    // Example: n = 3 with two names gives an empty text, and so does a negative n.
    return n >= 0 && n < keys.size() ? MLTranslate(keys[n]) : QString();
}

QString KatSexText(const QVariant &maennlich)
{
    // An invalid and a null value both give an empty text.
    if (!maennlich.isValid() || maennlich.isNull())
        return {};
    return MLTranslate(maennlich.toBool() ? QStringLiteral("M_Male") : QStringLiteral("W_Female"));
}

QString KatInterfaceHeader()
{
    QStringList names;
    for (const char *key : {"Katnr", "Kurz", "Lang", "Startgeld", "G_Sex", "Alter", "Start_fee2", "Cat_type1",
                            "Cat_type2", "Text"})
        names << MLTranslate(QLatin1String(key));
    // Ten translated column names, joined with the configured CSV delimiter, in the same order as
    // the ten fields of KatInterfaceLine.
    return names.join(CSVDelimiterChar());
}

QList<int> BuildKatReport(Table &kat, const QList<int> &katNrs, TRptDocument &doc)
{
    // showZero decides whether a 0 is printed: it is set for AlterVon only.
    const auto intCell = [](const Field &f, bool showZero) { return IntFieldToRptStr(f.value(), showZero); };
    QList<int> written;
    for (int nr : katNrs) {
        // A number with no category record is skipped and left out of the returned list.
        if (!kat.locate(KatNrF, nr))
            continue;
        const auto f = [&kat](const char *name) -> const Field & { return kat.fieldByName(QLatin1String(name)); };
        const Field &typ1 = f("KatTyp1"), &typ2 = f("KatTyp2");
        // Each pair holds a cell id of the report layout and the text for that cell. Empty type
        // fields give an empty cell rather than the name of type 0.
        const QList<std::pair<int, QString>> cells = {
            {9, intCell(f("KatNr"), false)},
            {15, f("KatKurz").asString()},
            {3, f("KatLang").asString()},
            {17, CurrToRptStr(f("Startgeld").asFloat(), true)},
            {49, CurrToRptStr(f("Startgeld2").asFloat(), true)},
            {52, KatSexText(f("Maennlich").value())},
            {53, intCell(f("AlterVon"), true)},
            {35, f("KatTx").asString()},
            {54, typ1.isNull() ? QString() : KatTypeName(1, typ1.asInteger())},
            {55, typ2.isNull() ? QString() : KatTypeName(2, typ2.asInteger())},
            {51, intCell(f("Startplatz1"), false)},
        };
        QString row;
        doc.NewLineRow(1, row);
        for (const auto &[id, text] : cells)
            doc.SetLineCell(1, row, 0, id, text);
        doc.AddLineRow(1, row);
        written << nr;
    }
    return written;
}

QString KatInterfaceLine(const Table &kat)
{
    const auto f = [&kat](const char *name) -> const Field & { return kat.fieldByName(QLatin1String(name)); };
    InterfaceLineWriter w;
    // The ten width arguments (5, 6, 20, 12, 1, 2, 12, 5, 5, 80) add up to 148.
    w.plain(numberText(f("KatNr")), 5, true);
    w.text(f("KatKurz").asString(), 6);
    w.text(f("KatLang").asString(), 20);
    w.text(amountText(f("Startgeld")), 12, true);
    w.text(KatSexText(f("Maennlich").value()), 1);
    w.plain(numberText(f("AlterVon")), 2, true);
    w.text(amountText(f("Startgeld2")), 12, true);
    w.plain(numberText(f("KatTyp1")), 5, true);
    w.plain(numberText(f("KatTyp2")), 5, true);
    w.text(f("KatTx").asString(), 80);
    return w.line();
}
