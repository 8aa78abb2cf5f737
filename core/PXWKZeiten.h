#pragma once

#include "core/WKZeit.h"

#include <QString>
#include <QVariant>

#include <memory>

class Table;

// Start and run times of a competition: each participant's start from the
// start organisation of its category or course, and start, finish and run
// times recomputed from the punches. The places are core/Placings.h, the
// check of stored cards core/SITimeCheck.h. They work on their own table
// components on the competition's database (the folder of the open
// competition): a caller's tables keep their position, order and filter.

// The start of the participant Teiln is on: the course's first start for a
// mass start (mass := true), else the participant's own start. Stage 0 means
// the current stage. 36000001 (mass true) when anything is missing.
TWKZeit GetStartTime(Table &teiln, Table &bahnen, bool &mass, int stage, Table &kat);

// GetStartTime for many participants: the categories and courses of the
// stage read once (each number's first record in the tables' orders, as a
// search finds it), then every start computed in memory.
class TStartTimeBook
{
public:
    TStartTimeBook(const Table &kat, const Table &bahnen, int stage);
    ~TStartTimeBook();
    // katNr and start as the participant's fields hold them (invalid: null).
    TWKZeit Of(const QVariant &katNr, const QVariant &start, bool &mass) const;
    TWKZeit Of(const QVariant &katNr, const QVariant &start) const
    {
        bool mass;
        return Of(katNr, start, mass);
    }
    // Whether the category has a course of the stage that the courses hold.
    bool HasCourse(const QVariant &katNr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Recomputes Start, Ziel and Zeit of every participant with a course from its
// punches; returns the number of participant records changed.
int RecalcTimes(const QString &wkDatabase, int stage);
