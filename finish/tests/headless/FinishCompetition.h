#pragma once

#include "core/tests/CompetitionFixture.h"
#include "finish/FinishPunches.h"

#include "platform/Clock.h"

#include <QDateTime>

#include <memory>

// A competition file on disk as the finish takes times into it: the clock at
// 11:00 on 13 December 2026, the zero time 10:00, the course 1 with the
// controls 31, 32 and 100, and the category 1 ("H", individual starts) on it.
// A test adds its runners in its own SetUp, then opens the journal.
class FinishCompetition : public CompetitionFixture
{
public:
    static constexpr TWKZeit Zero = 10 * WKZeitHour;

protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(11, 0)); });
        addCourse(1, {{1, 31}, {1, 32}, {1, 100}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    }
    void TearDown() override
    {
        punches.reset();
        journal.reset();
        SetClock({});
        CompetitionFixture::TearDown();
    }
    // The finish journal of the file and the punch service on it.
    void openJournal()
    {
        journal = std::make_unique<TFinishJournal>(db);
        punches = std::make_unique<TFinishPunches>(*journal, Zero);
    }

    std::unique_ptr<TFinishJournal> journal;
    std::unique_ptr<TFinishPunches> punches;
};
