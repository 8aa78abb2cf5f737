#pragma once

#include <QString>

#include <functional>

class Table;

// The archive exchange files: the competition's categories, clubs or
// participants for the archive maintenance program. The header is always
// delimited (translated column titles joined by the delimiter); the lines
// follow AppCfg().InterfaceFormat: 0 delimited (every field, the last one
// included, followed by the delimiter; texts enclosed in the text delimiter),
// 1 fixed width. IOF XML is not a form of these files: 2 is written delimited.

QString GetArchivKatHeader();
QString GetArchivClubHeader();
QString GetArchivTeilnHeader();

// Category file: 9 columns, fixed width 68 characters.
QString GetArchivKatLine(Table &kat);
// Club file: 32 columns (three address blocks), fixed width 644 characters.
QString GetArchivClubLine(Table &club, Table &adress);
// Participant file: 28 columns, fixed width 402 characters. The chip number
// of the stage (the export passes 1).
QString GetArchivTeilnLine(int stage, Table &teiln, Table &adress, Table &kat, Table &club);
// The eight address columns of the record adress stands on.
QString GetArchivAdressFields(Table &adress);

enum class TArchivFile { Kat, Club, Teiln };

// Writes the whole file (categories and participants in table order, clubs in
// "OrtAbk" order), Windows-1252 with CR LF, under a temporary name put in
// place at the end: a failing export leaves an older file of that name as it
// was. Returns the number of lines after the header, -1 when the tables
// could not be read or the file not written (error says why); a file in place
// whose folder could not be synced counts as written, error saying it is not
// yet safe on the disk.
int WriteArchiveFile(TArchivFile kind, const QString &folder, const QString &fileName, QString *error = nullptr,
                     const std::function<void(int done, int total)> &progress = {});
