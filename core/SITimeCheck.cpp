#include "core/SITimeCheck.h"

#include "core/AppCfg.h"
#include "core/PXWKZeiten_p.h"
#include "core/SIKartenDB.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/WarteBox.h"
#include "core/ZielQuelle.h"
#include "platform/Database.h"

#include <functional>

using namespace pxwkzeiten;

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
    r.card = SICardSettingsOf(cfg);
    return r;
}

namespace {

TSICardSettings cardSettings(const TSICheckSettings &s)
{
    TSICardSettings c = s.card;
    c.ReadFinishTime = s.readFinishTime;
    return c;
}

// A participant whose stored punches differ from its card's under the
// settings: what the correction writes.
struct Correction
{
    int teilnRow;                     // in the read of Teiln
    std::vector<TTeilnZeit> pairs;    // the card's version, as saved
    bool withStart;                   // the start punch of the card replaces the start
    TWKZeit start, finish;
    int source;                       // where the finish comes from (ZielQuelle)
};

// Both versions of every participant that has a stored card, from one read
// of each table: the card's (the card merged into the stored punches as the
// settings ask) and the stored one. Hands each participant whose versions
// differ to `differs`, until that answers false.
class SICheck
{
public:
    SICheck(WKTables &t, int stage, const TSICheckSettings &settings)
        : m_t(t), m_settings(settings), m_start(sf("Start", stage)), m_ziel(sf("Ziel", stage)),
          m_quelle(ZielQuelle::Field(stage)),
          m_card(-1, 0, settings.zeroDate, settings.zeroTime, settings.clockTime, cardSettings(settings)),
          m_book(t, stage),
          m_teiln(t.teiln.readBatch({QStringLiteral("IdNr"), QStringLiteral("KatNr"), m_start, m_ziel, m_quelle},
                                    Table::BatchOrder::Stored)),
          m_punches(t.teilnZeit, size_t(m_teiln.size()))
    {
        m_teilnRow.reserve(size_t(m_teiln.size()));
        for (int r = 0; r < m_teiln.size(); ++r)
            m_teilnRow.emplace(m_teiln.integer(r, IdNr), r);
    }

    enum { IdNr, KatNr, Start, Ziel, Quelle };
    const BatchRows &teiln() const { return m_teiln; }
    const StoredPunchBook &punches() const { return m_punches; }

    void run(TWarteBox &box, const std::function<bool(Correction &&)> &differs)
    {
        bool more = true;
        m_t.siTeiln.forEachBatchRow(
            TDBSITeilnSatz::StoredFields(),
            [&](const BatchRow &card) {
                if (!more || card.isNull(0))
                    return;
                const auto r = m_teilnRow.find(card.integer(0));
                if (r == m_teilnRow.end())
                    return;
                box.Step();
                if (std::optional<Correction> c = compare(r->second, card))
                    more = differs(std::move(*c));
            },
            Table::BatchOrder::Stored);
    }

private:
    std::optional<Correction> compare(int r, const BatchRow &cardRow)
    {
        const qint64 id = m_teiln.integer(r, IdNr);
        m_card.RecNr = qint32(id);
        m_card.LoadFromRow(cardRow);

        // The category as a search by the participant's number finds it, and
        // its course when that exists.
        StartFacts facts;
        qint64 courseNr = -1;
        if (const auto k = m_book.katRow.find(m_teiln.integer(r, KatNr)); k != m_book.katRow.end()) {
            facts = m_book.factsOf(k->second);
            const qint64 bahnNr = m_book.kats.integer(k->second, CourseBook::KatBahnNr);
            if (m_book.courseRow.count(bahnNr))
                courseNr = bahnNr;
        }
        facts.teilnKatNr = optOf(m_teiln, r, KatNr);
        facts.teilnStart = optOf(m_teiln, r, Start);
        bool mass;
        TWKZeit start = startTimeFrom(facts, mass);
        if (m_settings.readStartTime && !mass && m_card.StartPunchTime() < WKZeitNone)
            start = m_card.StartPunchTime();
        m_card.SetStartFinish(start, WKZeitNone);

        const StoredPunchBook::Entry *stored = m_punches.find(id);
        const bool split = m_settings.readSplitTimes, finish = m_settings.readFinishTime;
        loadCourse(courseNr, m_fromCard, id);
        if (!(split && finish))
            m_fromCard.SetStoredPunches(m_punches.pairsOf(stored));
        try {
            m_fromCard.MergeCardPunches(m_card, split, finish);
        } catch (const std::exception &) {
            // Only the split or only the finish punches from the card, and no
            // course to tell them apart: there is no card version, and saving
            // an empty one would wipe the stored punches.
            return std::nullopt;
        }
        m_fromCard.HasPunches = !m_fromCard.Extras.empty();
        m_fromCard.AssignPunches();
        m_fromCard.SetStartFinish(start, WKZeitNone);

        loadCourse(courseNr, m_stored, id);
        m_stored.SetStoredPunches(m_punches.pairsOf(stored));
        m_stored.AssignPunches();
        m_stored.SetStartFinish(start, WKZeitNone);
        if (sameVersion(m_fromCard, m_stored))
            return std::nullopt;
        // The finish as every path that writes it from punches decides: one
        // set another way (imported) stays while the card's punches give none.
        const OptInt storedFinish = optOf(m_teiln, r, Ziel);
        const ZielQuelle::Kept kept = ZielQuelle::FinishOfPunches(
            m_fromCard, storedFinish ? std::optional<TWKZeit>(TWKZeit(*storedFinish)) : std::nullopt,
            int(optOf(m_teiln, r, Quelle).value_or(ZielQuelle::Unbekannt)));
        return Correction{r, m_fromCard.PairsToSave(), !mass && m_settings.readStartTime && start < WKZeitNone,
                          m_fromCard.Start, kept.finish, kept.source};
    }

    // The record with the course's controls, or none without a course.
    void loadCourse(qint64 courseNr, TTeilnZeitSatz &record, qint64 id) const
    {
        if (courseNr > 0)
            m_book.loadCourse(courseNr, record);
        else
            record.Reset(-1);
        record.TeilnIdNr = qint32(id);
    }

    WKTables &m_t;
    const TSICheckSettings &m_settings;
    const QString m_start, m_ziel, m_quelle;
    TDBSITeilnSatz m_card;
    const CourseBook m_book;
    const BatchRows m_teiln;
    const StoredPunchBook m_punches;
    std::unordered_map<qint64, int> m_teilnRow;   // by IdNr
    TTeilnZeitSatz m_fromCard, m_stored;
};

} // namespace

void CheckSITimes(const QString &wkDatabase, int stage, const TSICheckSettings &settings)
{
    if (stage < 1)
        stage = 1;
    WKTables t(wkDatabase);
    if (!t.open(true, true))
        return;

    try {
        if (t.siTeiln.isEmpty())
            return;
        bool differs = false;
        {
            TWarteBox box(QStringLiteral("Überprüfe SPORTident Stempelzeiten ..."), QStringLiteral("SPORTident Prüfung"));
            SICheck check(t, stage, settings);
            box.SetRange(1, check.teiln().size() + 1);
            box.Show();
            check.run(box, [&](Correction &&) {
                differs = true;
                return false;
            });
        }
        if (!differs)
            return;
        if (!AskYesNo(QStringLiteral("Einstellungen für SPORTident wurden geändert"),
                      QStringLiteral("Einige Zwischenzeiten unterscheiden sich von den Zeitstempeln auf den Chips.\\\\nSie "
                                     "werden jetzt korrigiert.")))
            return;

        TWarteBox box(QStringLiteral("Korrigiere SPORTident Zeiten ..."), QStringLiteral("SPORTident Prüfung"));
        // Every correction from the cards as they are stored under the write
        // lock (another workstation may have read a card again since the
        // question), and all of them or none.
        Transaction tx(t.teiln);
        SICheck check(t, stage, settings);
        box.SetRange(1, check.teiln().size() + 1);
        box.Show();
        std::vector<Correction> corrections;
        check.run(box, [&](Correction &&c) {
            corrections.push_back(std::move(c));
            return true;
        });

        const QString startField = sf("Start", stage), ziel = sf("Ziel", stage), zeit = sf("Zeit", stage);
        const QStringList pairFields = TTeilnZeitSatz::StoredPunchFields().mid(1);
        BatchWrite writePairs(t.teilnZeit, pairFields);
        const QString quelle = ZielQuelle::Field(stage);
        BatchWrite writeTimes(t.teiln, {ziel, zeit, quelle});
        BatchWrite writeStartAndTimes(t.teiln, {ziel, zeit, quelle, startField});
        std::optional<Table> newPunches;   // for participants without stored punches, rarely needed
        const BatchRows &teiln = check.teiln();
        for (const Correction &c : corrections) {
            const qint64 id = teiln.integer(c.teilnRow, SICheck::IdNr);
            if (const StoredPunchBook::Entry *stored = check.punches().find(id)) {
                for (int i = 0; i < TTeilnZeitSatz::MaxPairs; ++i) {
                    const bool used = size_t(i) < c.pairs.size();
                    writePairs.setInteger(i, used ? c.pairs[size_t(i)].CodeNr : -1);
                    writePairs.setInteger(TTeilnZeitSatz::MaxPairs + i, used ? c.pairs[size_t(i)].Zeit : WKZeitNone);
                }
                writePairs.write(stored->row, stored->changeCount);
            } else {
                if (!newPunches) {
                    newPunches.emplace(wkDatabase, QStringLiteral("TeilnZeit"));
                    newPunches->open();
                }
                TTeilnZeitSatz record{qint32(id)};
                record.Extras.assign(c.pairs.begin(), c.pairs.end());
                record.Save(*newPunches);
            }
            BatchWrite &w = c.withStart ? writeStartAndTimes : writeTimes;
            w.setInteger(0, c.finish);
            w.setInteger(1, SubWKZeit(c.finish, c.start));
            w.setInteger(2, c.source);
            if (c.withStart)
                w.setInteger(3, c.start);
            w.write(teiln.bookmark(c.teilnRow), teiln.changeCount(c.teilnRow));
        }
        tx.commit();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
    }
}
