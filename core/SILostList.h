#pragma once

#include "core/InterfaceLine.h"

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

class Table;

// The list of lost SportIdent cards (table SILost of the archive) without a
// window: the checks before an entry is stored, the lines of the lost-card
// list file (delimited or 78 characters fixed width) and the import of such
// a file, read whole and stored in one transaction. The lost-card window
// (entries/PXSILostForm.h) shows and calls them.

// How the list file is written and read: the form of every interface file
// (a null quote: none; a double quote still reads as one).
using SILostFileFormat = InterfaceLineFormat;
// The format of the program settings (InterfaceFormat, CSVDelim, CSVStringDelim).
inline SILostFileFormat SILostFileFormatFromSettings() { return InterfaceLineFormatFromSettings(); }

// Field widths of a fixed-width line: date, card, text.
constexpr int SILostDateWidth = 10;
constexpr int SILostCardWidth = 8;
constexpr int SILostTextWidth = 60;

// One entry of the list file.
struct SILostEntry
{
    double datum = 0; // days since 30 December 1899
    int card = -1;
    QString text;
};

// One line of the list file for the entry silost stands on, or for an entry.
QString SILostLine(const Table &silost, const SILostFileFormat &format);
QString SILostLine(const SILostEntry &entry, const SILostFileFormat &format);
// A line of the list file, or nothing when it is refused: the date is
// unreadable or lies before 1900, the card number is not a number of at least 1, or the text is
// empty.
std::optional<SILostEntry> ParseSILostLine(const QString &line, const SILostFileFormat &format);

// Whether the first line of a file is the list file's header: upper-cased and
// cut after the second delimiter, it must begin the upper-cased header.
bool SILostFormatLineOk(const QString &firstLine, const QString &header, QChar delimiter);

// The date a new entry takes: that of the entry silost stands on, today when
// the list is empty.
double NewSILostDate(const Table &silost);

// The entry silost is editing or inserting, checked in order: date, card
// number (not negative) and text filled, no other entry with the card. A
// refusal has been shown; the result is then the field to focus. Empty: it
// may be stored.
QString CheckSILostRecord(Table &silost);

enum class SILostImportMode
{
    Replace, // "Löschen und neu erzeugen"
    Update,  // "Hinzufügen und ändern"
};
enum class SILostImportStatus
{
    Done,
    FileMissing,       // "Datei nicht gefunden"
    WrongFormat,       // the first line is not the header
    NoExclusiveAccess, // the list is locked elsewhere
};
struct SILostImportLog
{
    int lines = 0; // import lines, the header not counted
    int inserted = 0, changed = 0, faulty = 0;
    struct Refused
    {
        QString line;
        QString reason; // empty: the line itself was unreadable
    };
    QList<Refused> refused;
};

// Imports the list file (Windows-1252) into SILost of the archive folder.
// The whole file is read and checked first; then, with the list locked, the
// old entries go (Replace) and the lines are stored, all in one transaction,
// so a failure leaves the list as it was. A refused line is logged and the
// rest goes on. Refusals before the import change nothing.
SILostImportStatus ImportSILostFile(const QString &fileName, const QString &archiveFolder, SILostImportMode mode,
                                    const SILostFileFormat &format, const QString &header, SILostImportLog &log);

// Lost cards a participant of the competition uses: for each entry of SILost
// in card order, the first participant (in IdNr order) whose card of the
// stage has its number.
struct SILostUse
{
    int card = -1;
    int teilnIdNr = -1;
};
QList<SILostUse> FindLostCardsInUse(const Table &silost, const Table &teiln, int stage);
