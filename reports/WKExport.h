#pragma once

#include <QString>

#include <functional>

// Writing every participant of a competition into a participant exchange
// file, the file the exchange import reads back: the header line, then one
// line per participant in table order, Windows-1252 with CR LF. Delimited or
// fixed width by AppCfg().InterfaceFormat (0 or 1), the delimiters of the
// program settings.
//
// The file is written under a temporary name and put in place at the end, so
// a failing export leaves an older file of that name as it was.
struct TWKExportSettings
{
    int stage = 1;
    int timeFormat = 1; // the start, finish and run times
};

// Returns the number of participants written, -1 when the tables could not be
// read or the file not written (error says why). A file written and in place
// whose folder could not be synced counts as written; error then says that it
// is not yet safe on the disk. progress gets the running number and the total.
int WriteWKExportFile(const QString &folder, const QString &fileName, const TWKExportSettings &settings,
                      QString *error = nullptr, const std::function<void(int done, int total)> &progress = {});
