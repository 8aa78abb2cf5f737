#pragma once

#include <QString>

#include <functional>

// Copying the data of one competition (the source folder) into another (the
// target folder), headless; the copy dialog asks and reports.
//
// Everything: the source's files (its database as a consistent copy, lock
// files left out) are written into a staging folder beside the target, which
// takes the target's place only when it is complete. A copy that fails, or a
// process that dies half way, leaves the target as it was; a copy said done
// is on the disk, its files and its place in the folder above synced.
//
// The chosen tables: one transaction on the target database; a failure or a
// dead process leaves every table of the target as it was. Addresses of the
// copied clubs and participants are copied once each, however many records
// link to them, so the links stay as they were in the source.
struct TWKCopyOptions
{
    bool clubs = false;
    bool kat = false;
    bool katComplete = true;   // else: start organisation of the categories cleared
    bool courses = false;
    bool coursesComplete = true;
    bool teiln = false;
    bool teilnComplete = true;
    bool clearZiel = false;    // finish, split and run times, places, status, punches
    bool clearStartZ = false;  // start blocks and start times
    bool clearStartNr = false;
};

using TWKCopyProgress = std::function<void(const QString &label)>;

// The files of the source replace every file of the target. False with error set.
// With server databases named (client/server mode: the folders hold the
// settings files only), every table of sourceDatabase replaces the target's
// in one transaction of the server, committed only once the target folder
// holds the source's files; a failure leaves tables and files as they were.
bool CopyWKAll(const QString &source, const QString &target, QString *error = nullptr,
               const TWKCopyProgress &progress = {}, const QString &sourceDatabase = {},
               const QString &targetDatabase = {});

// Puts a target back when a process died between the two renames of a full
// copy (the target folder missing, the former one beside it). Called before
// a competition is opened or copied into.
void RecoverWKCopy(const QString &target);

// The chosen tables (source and target: the databases, folders or server
// names). Participants always bring their categories and clubs.
bool CopyWKTables(const QString &source, const QString &target, TWKCopyOptions options, QString *error = nullptr,
                  const TWKCopyProgress &progress = {});
