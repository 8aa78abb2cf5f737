#pragma once

#include <QChar>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class Table;

// Reading participant and club lines into the open competition: the one
// engine behind both imports of participants, the entry import (entries and
// their clubs, from text files or an IOF entry list) and the exchange import
// (a whole competition's participants with times, creating the clubs and
// categories it names).
//
// A line is first cut into its fields (ReadTeilnFields, ReadClubFields); the
// IOF entry list reader hands over fields directly. TTeilnImport applies one
// record at a time: finding or creating the participant by import mode and
// identifying field, its club, category and address, and counts and logs
// every outcome. Every look-up binds its values; nothing is pasted into a
// statement.
//
// A run is one transaction: the delete phase of mode 0 and every line are
// stored together at Commit(), so a file that cannot be read, a failing
// table or a cancel leave the competition as it was.

// The two rule sets.
enum class TImportRules {
    Entry,     // entries: categories must exist, clubs by number or Ort/Abk, the archive may supply clubs
    Exchange,  // exchange file: creates missing clubs and categories, stores times and status
};

// Import modes, as stored in [General] EvImportTeilnAction.
enum TImportMode : int {
    imReplace = 0,      // "Löschen und neu erzeugen"
    imUpdateOnly = 1,   // "Nur vorhandene ändern"
    imAddOnly = 2,      // entry: "Nur neue hinzufügen"; exchange: "Alle neu hinzufügen"
    imAddAndUpdate = 3, // "Hinzufügen und ändern"
};

struct TTeilnImportSettings
{
    TImportRules rules = TImportRules::Entry;
    int mode = imAddAndUpdate;
    QString identField = QStringLiteral("StartNr"); // "StartNr", "DBIdNr", "Name", "SIKartenNr"
    bool clubsNew = false;          // empty the clubs (and, in mode 0, every address) first
    bool katsNew = false;           // exchange: empty the categories first
    bool archive = false;           // entry: take missing clubs from the archive
    bool archiveCopyClubNo = false; // entry: with the archive's club numbers
    QString archiveFolder;          // database of the archive (for the two options above)
    int format = 0;                 // 0 delimited, 1 fixed width, 2 IOF XML records
    QChar delimiter = QLatin1Char(';');
    QChar quote = QLatin1Char('"'); // the double quote also when the text delimiter is "Keins"
    int timeFormat = 1;             // exchange: the format of the start, finish and run times
    int stage = 1;
    // The translated female mark and vacant club name; empty: looked up in the
    // translation table.
    QString femaleMark;
    QString vacantName;
};

struct TTeilnImportCounts
{
    int lines = 0;
    int teilnInserted = 0, teilnChanged = 0, teilnErrors = 0; // changed: also "found" in mode 2 (entry)
    int badTime = 0;
    int adressInserted = 0, adressChanged = 0, adressErrors = 0;
    int clubsInserted = 0, clubsChanged = 0, clubsErrors = 0; // changed: an existing club written anew
    int clubsFound = 0; // existing clubs met, changed or not
    int clubsFromArchive = 0, clubNrChanged = 0, clubAbkChanged = 0;
    int clubAdressInserted = 0, clubAdressChanged = 0, clubAdressErrors = 0;
    int katsInserted = 0, katsFound = 0, katsErrors = 0, katKurzChanged = 0;
    int dupStartNr = 0, dupSIKartenNr = 0, dupDBIdNr = 0, dupNames = 0;
};

// One row of the import log: the line as read (tabs shown as ";") and the
// translated message.
struct TImportLogRow
{
    QString line;
    QString message;
};

// Column indexes of a participant record (38 fields).
namespace TeilnCol {
enum : int {
    Stnr, Chip, DBId, Name, Vorname, Jg, Sex, Block, AK, Start, Ziel, Zeit, Wertung, ClubNr, Abk, Ort, Nat, KatNr,
    Kurz, Lang, Num1, Num2, Num3, Text1, Text2, Text3, AdrName, AdrStrasse, AdrZus, AdrPLZ, AdrOrt, AdrTel, AdrFax,
    AdrEMail, ClubTIdNr, Gemietet, Startgeld, Bezahlt, Count
};
}
// Column indexes of a club record (16 fields).
namespace ClubCol {
enum : int { Nr, Abk, Ort, Nat, Num1, Num2, Text1, Text2, AdrName, AdrStrasse, AdrZus, AdrPLZ, AdrOrt, AdrTel, AdrFax, AdrEMail, Count };
}

// Fixed-width participant lines come in two widths: 460 characters with a
// sex column of one character, and 462 with the three this program writes.
// A line is read by its length.
const QList<int> &TeilnWidths(bool wideSex);
const QList<int> &ClubWidths();

// The fields of a line, each trimmed; missing fields are empty. format 1 is
// fixed width, anything else delimited.
QStringList ReadTeilnFields(const QString &line, int format, QChar delimiter, QChar quote);
QStringList ReadClubFields(const QString &line, int format, QChar delimiter, QChar quote);
// The sex column's width the line was read with (1 or 3; delimited lines 0: whole text).
int TeilnSexWidth(const QString &line, int format);

// The log text of a record handed over as fields (the XML reader's).
QString JoinFields(const QStringList &fields);

// Whether the first line of a file fits the header: the header (upper case)
// begins with the first line cut after its second delimiter. An empty first
// line never fits.
bool FormatLineFits(const QString &firstLine, const QString &header, QChar delimiter);

// Thrown by a progress callback's owner to stop a run; the run is rolled back.
class TImportCancelled : public std::runtime_error
{
public:
    TImportCancelled() : std::runtime_error("import cancelled") {}
};

class TTeilnImport
{
public:
    // folder: the competition's database. Nothing is opened yet.
    TTeilnImport(const QString &folder, const TTeilnImportSettings &settings);
    ~TTeilnImport(); // rolls back what was not committed, unlocks and closes

    TTeilnImport(const TTeilnImport &) = delete;
    TTeilnImport &operator=(const TTeilnImport &) = delete;

    // Opens and locks the tables and begins the run's transaction. Throws the
    // engine error when a table cannot be opened or locked (another program
    // or window holds it).
    void Open();
    // The delete phase of mode 0 and of recreated clubs and categories. The
    // step callback is told each table name.
    void DeleteOldData(const std::function<void(const QString &table)> &step = {});

    // One participant record (TeilnCol); line is what the log shows. True
    // when the participant was stored.
    bool ImportTeiln(const QStringList &fields, const QString &line, int sexWidth = 0);
    bool ImportTeilnLine(const QString &line);
    // One club record (ClubCol); sets the assigned club number. Entry rules only.
    bool ImportClub(const QStringList &fields, const QString &line);
    bool ImportClubLine(const QString &line);
    // A participant of a club group whose club line was refused.
    void CountRefusedMember() { ++m_counts.teilnErrors; }
    // A row of the log that refuses nothing: what became of a record.
    void LogNote(const QString &line, const QString &message) { m_log.append({line, message}); }

    // The duplicate warnings, over the stored participants.
    void CountDuplicates();
    // Stores everything since Open().
    void Commit();

    const TTeilnImportCounts &Counts() const { return m_counts; }
    TTeilnImportCounts &Counts() { return m_counts; }
    const QList<TImportLogRow> &Log() const { return m_log; }
    int AssignedClubNr() const { return m_assignedClubNr; }
    // Entries of an IOF list outside any club entry: no club.
    void SetAssignedClubNr(int clubNr) { m_assignedClubNr = clubNr; }
    const TTeilnImportSettings &Settings() const { return m_settings; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    TTeilnImportSettings m_settings;
    TTeilnImportCounts m_counts;
    QList<TImportLogRow> m_log;
    int m_assignedClubNr = -1;

    friend struct Impl;
};

// ---- whole files ----

// Progress of a run: position, maximum, status text. Throw TImportCancelled
// to stop (the run is then rolled back).
using TImportProgress = std::function<void(int position, int maximum, const QString &status)>;

struct TImportResult
{
    enum Outcome { Done, Cancelled, Failed, FaultyXml };
    Outcome outcome = Done;
    QString error;             // Failed: the error text
    TTeilnImportCounts counts;
    QList<TImportLogRow> log;
    QStringList ignoredTags;   // IOF XML: element names the reader skipped
    qint64 elapsedMs = 0;
};

// One run of an import on `run`, whatever the file's format: opens the tables,
// clears the old data, lets `entries` store the entries (reporting its own
// progress against `count`), counts the duplicates and commits, all in one
// transaction. A cancel or a failure is written into `result`, as are the
// counts, the log and the time since `clock` was started.
void RunTeilnImport(TTeilnImport &run, int count, const TImportProgress &progress,
                    const std::function<void()> &entries, const QElapsedTimer &clock, TImportResult &result);

// The text of an import file: UTF-8 when it starts with the UTF-8 byte order
// mark (which is dropped) or when it holds non-ASCII bytes that all form valid
// UTF-8; Windows-1252 otherwise (the encoding our own exchange files use).
QString DecodeImportText(const QByteArray &bytes);
// The lines of a text, whatever line ends it uses (CR LF, LF or CR alone,
// also mixed); blank lines at its end are no lines.
QStringList SplitImportLines(const QString &text);

// The lines of a text file (DecodeImportText, SplitImportLines), all read
// before anything is stored; the header line included. False when it cannot
// be read.
bool ReadImportLines(const QString &fileName, QStringList &lines, QString *error = nullptr);

// The entry import takes a participant's category from the competition and
// creates none. LocateEntryKat puts `kat` on the category an entry names (by
// number; else a text file by short name, an entry list by long, then short
// name). The categories entries name that the competition lacks, each once in
// the order met, as the file names them ("H21E", "H21E (Nr. 9)", "Nr. 9", an
// entry list's class name): their entries would be refused.
bool LocateEntryKat(Table &kat, int katNr, const QString &kurz, const QString &lang, bool xml);
QStringList MissingEntryKats(const QString &folder, const QList<QStringList> &records, bool xml);
// The same for the lines of a delimited or fixed-width file; nothing when the
// file cannot be read (the import says that).
QStringList MissingImportKats(const QString &folder, const QString &fileName, const TTeilnImportSettings &settings);

// The whole import of a delimited or fixed-width file: every line after the
// header, then the duplicate count. Delete phase and import in one transaction.
TImportResult ImportTeilnFile(const QString &folder, const QString &fileName, const TTeilnImportSettings &settings,
                              const TImportProgress &progress = {});
