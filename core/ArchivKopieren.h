#pragma once

#include <QString>

#include <functional>

class TOLWKDaten;

// Copying the categories or the clubs of the runner archive into a
// competition that has none yet, headless; the archive-copy dialog asks and
// reports.
//
// The six tables (Kat, Club, Adress of the competition; ArKat, ArClub,
// ArAdress of the archive) are locked for the run, so no other workstation
// writes them meanwhile. Everything is written in one transaction on the
// competition: a failure, or a process that dies half way, leaves the
// competition as it was. An archive address linked by several clubs is
// copied once, and every club keeps its link to it.
enum class TArchivCopyKind { Kat, Clubs };

enum class TArchivCopyResult {
    Copied,
    NoExclusiveAccess, // a table could not be opened or locked
    KatDefined,        // the competition already has categories
    ClubsDefined,      // the competition has clubs besides the vacant club 0
    Failed             // writing failed; nothing was changed
};

// Called after each step: done of total (the archive records + 1).
using TArchivCopyProgress = std::function<void(int done, int total)>;

// The refusal or failure text (a translation key) of a result; empty for Copied.
QString ArchivCopyMessage(TArchivCopyResult result);

// The checks (lock, no categories / no clubs but the vacant one), then the
// copy. Categories keep the archive's numbers and get the category defaults
// for every field the archive lacks; clubs keep the archive's numbers, their
// ArchivIdNr names the archive club, and their addresses get new numbers
// after the competition's highest. Should the archive hold a club 0 while
// the competition has its vacant club 0, the vacant club stays. error: the
// cause for NoExclusiveAccess and Failed.
TArchivCopyResult CopyArchivToWK(TOLWKDaten &data, const QString &archive, const QString &competition,
                                 TArchivCopyKind kind, QString *error = nullptr,
                                 const TArchivCopyProgress &progress = {});
