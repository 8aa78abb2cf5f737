#include "core/PXWKZeiten.h"

#include "core/MLTranslator.h"
#include "core/AppCfg.h"
#include "core/MsgBox.h"
#include "core/WKCfg.h"
#include "core/SICardPunches.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/TeilnZeitSatz.h"
#include "core/WarteBox.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/Table.h"

#include <QComboBox>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

// A field that must hold a value: an empty one is an error of the caller's data.
int req(const Table &t, const QString &name)
{
    const Field &f = t.fieldByName(name);
    if (f.isNull())
        throw DatabaseError(QStringLiteral("Feld leer: ") + name, t.tableName());
    return f.asInteger();
}

bool onRecord(const Table &t, const QString &field, int value)
{
    return !t.isEmpty() && !t.eof() && t.fieldByName(field).asInteger() == value;
}
bool moveTo(Table &t, const QString &field, int value)
{
    return onRecord(t, field, value) || t.locate(field, value);
}

// Puts a caller's table back on the record it was on.
class KeepPosition
{
public:
    explicit KeepPosition(Table &t) : m_t(t), m_bookmark(t.active() ? t.bookmark() : 0) {}
    ~KeepPosition()
    {
        try {
            if (m_bookmark && m_t.active() && m_t.state() == TableState::Browse && m_t.bookmark() != m_bookmark)
                (void)m_t.gotoBookmark(m_bookmark);
        } catch (...) {
        }
    }

private:
    Table &m_t;
    Bookmark m_bookmark;
};

TWKZeit startTimeOf(Table &teiln, Table &bahnen, bool &mass, int s, Table &kat)
{
    mass = true;
    try {
        if (!moveTo(kat, QStringLiteral("KatNr"), req(teiln, QStringLiteral("KatNr"))))
            return WKZeitNone;
        const int bahnNr = req(kat, sf("BahnNr", s));
        if (moveTo(bahnen, QStringLiteral("BahnNr"), bahnNr)) {
            const TWKZeit first = req(bahnen, sf("StartZ1", s));
            if (first < WKZeitNone) {
                if (req(bahnen, sf("StartTyp", s)) == 0)
                    return first;
                mass = false;
                return req(teiln, sf("Start", s));
            }
        }
        const TWKZeit first = req(kat, sf("StartZ1", s));
        if (first < WKZeitNone && req(kat, sf("StartTyp", s)) == 0)
            return first;
        const TWKZeit own = req(teiln, sf("Start", s));
        mass = false;
        return own;
    } catch (const std::exception &) {
        mass = true;
        return WKZeitNone;
    }
}

// The table components of the competition an operation works on.
struct WKTables
{
    explicit WKTables(const QString &db)
        : teiln(db, QStringLiteral("Teiln")), teilnZeit(db, QStringLiteral("TeilnZeit")), kat(db, QStringLiteral("Kat")),
          bahnen(db, QStringLiteral("Bahnen")), bahnTeil(db, QStringLiteral("BahnTeil")),
          bahnPosten(db, QStringLiteral("BahnPosten")), siTeiln(db, QStringLiteral("SITeiln"))
    {
        teiln.setIndexName(QStringLiteral("KatNr"));
        bahnTeil.setIndexName(QStringLiteral("TbNr"));
        bahnPosten.setIndexName(QStringLiteral("PNr"));
    }
    // Opens the tables; an engine error is shown and answers false.
    bool open(bool withCards)
    {
        try {
            for (Table *t : {&teiln, &teilnZeit, &kat, &bahnen, &bahnTeil, &bahnPosten})
                t->open();
            if (withCards)
                siTeiln.open();
            return true;
        } catch (const EngineError &e) {
            ShowDBISAMError(e, e.tableName());
            return false;
        }
    }

    Table teiln, teilnZeit, kat, bahnen, bahnTeil, bahnPosten, siTeiln;
};

bool sameVersion(const TTeilnZeitSatz &a, const TTeilnZeitSatz &b)
{
    if (a.Start != b.Start || a.Finish != b.Finish || a.Controls.size() != b.Controls.size()
        || a.Extras.size() != b.Extras.size())
        return false;
    for (size_t i = 0; i < a.Controls.size(); ++i)
        if (a.Controls[i].CodeNr != b.Controls[i].CodeNr || a.Controls[i].Zeit != b.Controls[i].Zeit)
            return false;
    for (size_t i = 0; i < a.Extras.size(); ++i)
        if (a.Extras[i].CodeNr != b.Extras[i].CodeNr || a.Extras[i].Zeit != b.Extras[i].Zeit)
            return false;
    return true;
}

} // namespace

TWKZeit GetStartTime(Table &teiln, Table &bahnen, bool &mass, int stage, Table &kat)
{
    KeepPosition keepKat(kat), keepBahnen(bahnen);
    // This program runs a single stage, so the current stage is stage 1.
    return startTimeOf(teiln, bahnen, mass, stage < 1 ? 1 : stage, kat);
}

int RecalcTimes(const QString &wkDatabase, int stage)
{
    if (stage < 1)
        stage = 1;
    TWarteBox box(QStringLiteral("Kategorie"), QStringLiteral("Prüfe Zeiten..."));
    WKTables t(wkDatabase);
    if (!t.open(false))
        return 0;
    box.SetRange(1, t.kat.recordCount());
    box.Show();

    TTeilnZeitSatz course, times;
    int changed = 0;
    std::unordered_map<int, std::vector<TTeilnZeit>> punches;
    const QString start = sf("Start", stage), ziel = sf("Ziel", stage), zeit = sf("Zeit", stage);
    try {
        // One write for the whole run: the participants of a category lie
        // scattered over the file, so a commit per category would write most
        // pages again and again. A failure takes back the whole run.
        Transaction tx(t.teiln);
        // The stored punches of every participant in one pass instead of one
        // search each, read under the write lock: a card another workstation
        // stored before it must not be computed from its old punches.
        t.teilnZeit.refresh();
        punches.reserve(size_t(t.teilnZeit.recordCount()));
        for (t.teilnZeit.first(); !t.teilnZeit.eof(); t.teilnZeit.next())
            punches.emplace(t.teilnZeit.fieldByName(QStringLiteral("TeilnIdNr")).asInteger(),
                            TTeilnZeitSatz::ReadStoredPunches(t.teilnZeit));
        for (t.kat.first(); !t.kat.eof(); t.kat.next()) {
            box.SetStatus(t.kat.fieldByName(QStringLiteral("KatLang")).asString());
            box.Step();
            const int katNr = t.kat.fieldByName(QStringLiteral("KatNr")).asInteger();
            const int courseNr = t.kat.fieldByName(sf("BahnNr", stage)).asInteger();
            t.teiln.setFilter({{QStringLiteral("KatNr"), katNr}});
            // Every participant of the category runs the same course: it is read
            // once, and each participant's punches are assigned to a copy of it.
            course.Reset(-1);
            if (courseNr <= 0 || !course.LoadCourse(courseNr, t.bahnen, t.bahnPosten, t.bahnTeil))
                continue;
            for (t.teiln.first(); !t.teiln.eof(); t.teiln.next()) {
                bool mass;
                const TWKZeit s = startTimeOf(t.teiln, t.bahnen, mass, stage, t.kat);
                const int id = t.teiln.fieldByName(QStringLiteral("IdNr")).asInteger();
                // Without stored punches there is nothing to compute from: a finish
                // time entered or imported by hand must not be wiped.
                const auto stored = punches.find(id);
                if (stored == punches.end())
                    continue;
                times = course;
                times.TeilnIdNr = id;
                times.SetStoredPunches(stored->second);
                times.AssignPunches();
                times.SetStartFinish(s, WKZeitNone);
                const TWKZeit finish = times.Finish;
                const TWKZeit runTime = SubWKZeit(finish, s);
                if (t.teiln.fieldByName(ziel).asInteger() == finish && t.teiln.fieldByName(zeit).asInteger() == runTime
                    && t.teiln.fieldByName(start).asInteger() == s)
                    continue;
                t.teiln.edit();
                t.teiln.setValue(ziel, finish);
                t.teiln.setValue(start, s);
                t.teiln.setValue(zeit, runTime);
                t.teiln.post();
                ++changed;
            }
        }
        tx.commit();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return 0;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        return 0;
    }
    return changed;
}

int CalcPlacings(Table &kat, Table &teiln, int n)
{
    RecalcTimes(teiln.databaseName(), n);

    TWarteBox box(QStringLiteral("Kategorie"), QStringLiteral("Berechne Platzierungen ..."));
    Table ownKat(kat.databaseName(), kat.tableName());
    Table ownTeiln(teiln.databaseName(), teiln.tableName());
    int written = 0;
    try {
        ownKat.open();
        ownTeiln.open();
        box.SetRange(1, ownKat.recordCount());
        box.Show();

        struct Entry
        {
            TWKZeit key;
            qint32 id;
            int place;
            Bookmark bookmark;
        };
        std::vector<Entry> list;
        // One write for all categories (see RecalcTimes); a failure takes back every place.
        Transaction tx(ownTeiln);
        for (ownKat.first(); !ownKat.eof(); ownKat.next()) {
            box.SetStatus(ownKat.fieldByName(QStringLiteral("KatLang")).asString());
            box.Step();
            ownTeiln.setFilter({{QStringLiteral("KatNr"), ownKat.fieldByName(QStringLiteral("KatNr")).asInteger()}});
            for (int s = 1; s <= n; ++s) {
                const QString akKen = sf("AKKen", s), ncKen = sf("NCKen", s), zeit = sf("Zeit", s), pl = sf("Pl", s);
                list.clear();
                for (ownTeiln.first(); !ownTeiln.eof(); ownTeiln.next()) {
                    const bool ranked = !ownTeiln.fieldByName(akKen).asBoolean() && ownTeiln.fieldByName(ncKen).asInteger() == 0;
                    list.push_back({ranked ? ownTeiln.fieldByName(zeit).asInteger() : 36000010,
                                    ownTeiln.fieldByName(QStringLiteral("IdNr")).asInteger(),
                                    ownTeiln.fieldByName(pl).asInteger(), ownTeiln.bookmark()});
                }
                std::sort(list.begin(), list.end(),
                          [](const Entry &a, const Entry &b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });
                int i = 1, place = 1;
                TWKZeit previous = 0;
                for (const Entry &e : list) {
                    // A key of 36000000 or more is no run time: this and every
                    // later participant is not ranked.
                    if (e.key >= WKZeitMax && i > 0) {
                        i = 0;
                        place = 0;
                    }
                    if (e.key != previous)
                        place = i;
                    previous = e.key;
                    if (e.place != place && ownTeiln.gotoBookmark(e.bookmark)) {
                        ownTeiln.edit();
                        ownTeiln.setValue(pl, place);
                        ownTeiln.post();
                        ++written;
                    }
                    if (i > 0)
                        ++i;
                }
            }
        }
        tx.commit();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        written = 0;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        written = 0;
    }
    try {
        if (teiln.active() && teiln.state() == TableState::Browse)
            teiln.refresh();
    } catch (...) {
    }
    return written;
}

TSICheckSettings SICheckSettingsOf(int stage)
{
    const size_t s = size_t(qBound(1, stage, 6));
    const TPXWKCfg &cfg = WKCfg();
    TSICheckSettings r;
    r.clockTime = AppCfg().StZAbs;
    r.zeroTime = cfg.StZT[s];
    r.zeroDate = DaysToDate(cfg.StZTDate[s]);
    r.readStartTime = cfg.SIReadStartTime;
    r.readSplitTimes = cfg.SIReadSplitTimes;
    r.readFinishTime = cfg.SIReadFinishTime;
    return r;
}

void CheckSITimes(const QString &wkDatabase, int stage, const TSICheckSettings &settings)
{
    if (stage < 1)
        stage = 1;
    const TSICardRecordFactory &factory = SICardRecordFactory();
    if (!factory)
        return;
    std::unique_ptr<TSICardRecordBase> card = factory(-1, settings.clockTime, settings.zeroTime, settings.zeroDate, 0);
    TTeilnZeitSatz fromCard, stored;
    WKTables t(wkDatabase);
    if (!t.open(true))
        return;
    if (t.siTeiln.isEmpty())
        return;

    // Builds both versions of the current participant; none when it has no
    // stored card or no card version can be built.
    bool mass = true;
    TWKZeit start = WKZeitNone;
    auto compareCurrent = [&]() {
        const int id = t.teiln.fieldByName(QStringLiteral("IdNr")).asInteger();
        card->RecNr = id;
        if (!card->LoadFromTable(t.siTeiln))
            return std::optional<bool>();
        int courseNr = -1;
        if (t.kat.locate(QStringLiteral("KatNr"), t.teiln.fieldByName(QStringLiteral("KatNr")).asInteger())) {
            const int bahnNr = t.kat.fieldByName(sf("BahnNr", stage)).asInteger();
            if (t.bahnen.locate(QStringLiteral("BahnNr"), bahnNr))
                courseNr = bahnNr;
        }
        start = startTimeOf(t.teiln, t.bahnen, mass, stage, t.kat);
        if (settings.readStartTime && !mass && card->StartPunchTime() < WKZeitNone)
            start = card->StartPunchTime();
        card->SetStartFinish(start, WKZeitNone);
        // Without a card version (only the split or only the finish punches
        // from the card, and no course to tell them apart) there is nothing to
        // compare: saving the empty record would wipe the stored punches.
        if (!fromCard.LoadWithCardUsing(id, *card, t.teilnZeit, t.bahnPosten, t.bahnTeil, t.bahnen, courseNr,
                                        settings.readSplitTimes, settings.readFinishTime))
            return std::optional<bool>();
        fromCard.SetStartFinish(start, WKZeitNone);
        fromCard.CollectMissing();
        stored.Load(id, t.teilnZeit, t.bahnPosten, t.bahnTeil, t.bahnen, courseNr);
        stored.SetStartFinish(start, WKZeitNone);
        stored.CollectMissing();
        return std::optional<bool>(sameVersion(fromCard, stored));
    };

    try {
        bool differs = false;
        {
            TWarteBox box(QStringLiteral("Überprüfe SPORTident Stempelzeiten ..."), QStringLiteral("SPORTident Prüfung"));
            box.SetRange(1, t.teiln.recordCount() + 1);
            box.Show();
            for (t.teiln.first(); !t.teiln.eof() && !differs; t.teiln.next()) {
                box.Step();
                const std::optional<bool> same = compareCurrent();
                differs = same.has_value() && !*same;
            }
        }
        if (!differs)
            return;
        if (!AskYesNo(QStringLiteral("Einstellungen für SPORTident wurden geändert"),
                      QStringLiteral("Einige Zwischenzeiten unterscheiden sich von den Zeitstempeln auf den Chips.\\\\nSie "
                                     "werden jetzt korrigiert.")))
            return;

        TWarteBox box(QStringLiteral("Korrigiere SPORTident Zeiten ..."), QStringLiteral("SPORTident Prüfung"));
        box.SetRange(1, t.teiln.recordCount() + 1);
        box.Show();
        const QString startField = sf("Start", stage), ziel = sf("Ziel", stage), zeit = sf("Zeit", stage);
        // Every correction from the cards as they are stored under the write
        // lock (another workstation may have read a card again since the
        // question), and all of them or none.
        Transaction tx(t.teiln);
        for (Table *table : {&t.teiln, &t.teilnZeit, &t.siTeiln})
            table->refresh();
        for (t.teiln.first(); !t.teiln.eof(); t.teiln.next()) {
            box.Step();
            if (const std::optional<bool> same = compareCurrent(); !same.has_value() || *same)
                continue;
            if (!fromCard.Save(t.teilnZeit))
                throw DatabaseError(QStringLiteral("Datenbank inkonsistent"), t.teilnZeit.tableName());
            t.teiln.edit();
            if (!mass && settings.readStartTime && start < WKZeitNone)
                t.teiln.setValue(startField, fromCard.Start);
            t.teiln.setValue(ziel, fromCard.Finish);
            t.teiln.setValue(zeit, SubWKZeit(fromCard.Finish, start));
            t.teiln.post();
        }
        tx.commit();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
    }
}

void CollectTeilnOfCourse(Table &bahnen, Table &kat, Table &teiln, QList<qint32> &list, int stage)
{
    list.clear();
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
        ownTeiln.setRange({katNr}, {katNr});
        for (ownTeiln.first(); !ownTeiln.eof(); ownTeiln.next())
            list.append(ownTeiln.fieldByName(QStringLiteral("IdNr")).asInteger());
    }
}

void FillStartTypeCombo(QComboBox *combo)
{
    combo->clear();
    combo->addItems({MLTranslate(QStringLiteral("Massenstart")), MLTranslate(QStringLiteral("Einzelstart")),
                     MLTranslate(QStringLiteral("Doppelstart"))});
}

void FillStartTypeDBCombo(QComboBox *combo)
{
    combo->clear();
    combo->addItem(MLTranslate(QStringLiteral("Massenstart")), QStringLiteral("0"));
    combo->addItem(MLTranslate(QStringLiteral("Einzelstart")), QStringLiteral("1"));
    combo->addItem(MLTranslate(QStringLiteral("Doppelstart")), QStringLiteral("2"));
}

QString StartTypeText(int startType)
{
    switch (startType & 0xFF) {
    case 0: return MLTranslate(QStringLiteral("Massenstart"));
    case 1: return MLTranslate(QStringLiteral("Einzelstart"));
    case 2: return MLTranslate(QStringLiteral("Doppelstart"));
    default: return {};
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
            climb += std::max(0, bahnTeil.fieldByName(QStringLiteral("BahnHm")).asInteger());
            length += std::max(0.0, bahnTeil.fieldByName(QStringLiteral("BahnKm")).asFloat());
        }
    } catch (const std::exception &) {
        climb = 0;
        length = 0.0;
    }
    try {
        bahnTeil.setFilter(previousFilter);
    } catch (const std::exception &) {
    }
}

QString FinishInputErrorText(int code)
{
    if (code <= 0)
        return {};
    const QString stars = QStringLiteral("*** ");
    switch (code & 0xFF) {
    case 1: return stars + MLTranslate(QStringLiteral("Startnummer unbekannt"));
    case 2: return stars + MLTranslate(QStringLiteral("Zeit früher als Startzeit"));
    case 3: return MLTranslate(QStringLiteral("*** Codenr fehlt"));
    case 4: return stars + MLTranslate(QStringLiteral("Keine Strecke definiert"));
    case 5: return stars + MLTranslate(QStringLiteral("Massenstart; keine individuelle Startzeit möglich"));
    case 52:
        return MLTranslate(QStringLiteral("*** Codenr ist nicht in der Strecke enthalten, bitte Streckendefinition prüfen!"));
    case 53:
        return MLTranslate(
            QStringLiteral("*** Teilnehmer hatte schon alle Zeiten von diesem Punkt. Bitte in Auswertung überprüfen!"));
    default: return {};
    }
}

void FillArchiveCatMap(Table &map, Table &arKat)
{
    KeepPosition keep(arKat);
    for (arKat.first(); !arKat.eof(); arKat.next()) {
        map.append();
        map.setValue(QStringLiteral("ArKatNr"), arKat.fieldByName(QStringLiteral("KatNr")).asInteger());
        map.setValue(QStringLiteral("ArKatKurz"), arKat.fieldByName(QStringLiteral("KatKurz")).asString());
        map.setValue(QStringLiteral("KatNr"), -1);
        map.setValue(QStringLiteral("KatKurz"), QString());
        map.post();
    }
}

void LoadArchiveCatMap(Table &map, Table &kat, const QString &wkCfgFile)
{
    const IniFile ini(wkCfgFile);
    KeepPosition keepMap(map), keepKat(kat);
    for (map.first(); !map.eof(); map.next()) {
        const int katNr = ini.ReadInteger(QStringLiteral("AltClasses"),
                                          map.fieldByName(QStringLiteral("ArKatNr")).asString(), -1);
        map.edit();
        if (katNr > 0) {
            map.setValue(QStringLiteral("KatNr"), katNr);
            if (kat.locate(QStringLiteral("KatNr"), katNr))
                map.setValue(QStringLiteral("KatKurz"), kat.fieldByName(QStringLiteral("KatKurz")).asString());
        } else {
            map.setValue(QStringLiteral("KatNr"), -1);
        }
        map.post();
    }
}

void SaveArchiveCatMap(Table &map, const QString &wkCfgFile)
{
    IniFile ini(wkCfgFile);
    ini.EraseSection(QStringLiteral("AltClasses"));
    KeepPosition keep(map);
    for (map.first(); !map.eof(); map.next()) {
        const int katNr = map.fieldByName(QStringLiteral("KatNr")).asInteger();
        if (katNr > 0)
            ini.WriteInteger(QStringLiteral("AltClasses"), map.fieldByName(QStringLiteral("ArKatNr")).asString(), katNr);
    }
    ini.UpdateFile();
}

void LoadArchiveCatMap(Table &map, Table &kat) { LoadArchiveCatMap(map, kat, WKCfg().FileName); }

void SaveArchiveCatMap(Table &map) { SaveArchiveCatMap(map, WKCfg().FileName); }
