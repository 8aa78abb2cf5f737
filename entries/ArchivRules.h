#pragma once

#include "platform/Table.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

class IniFile;
class TableDef;
class TOLWKDaten;

// The rules behind the archive window, the archive-category map and taking a
// runner of the archive into the entries, without a window. The windows
// (entries/OLArchivSuchenForm.h, entries/PXMldAltKatForm.h,
// entries/OLMldDirClubArchivForm.h) and the entry window call them.

// ---------------------------------------------------------------- quick search

// Which quick search an order of the archive runners allows.
enum class ArchivQuickSearch { None, Name, DBIdNr, SIKartenNr };

// By the name of the runner table's index: "Name", "DBIdNr" and "SIKartenNr"
// have a quick search, every other order none.
ArchivQuickSearch QuickSearchOf(const QString &indexName);

// Moves the runners (in the order of `kind`) to the nearest key of the typed
// texts: the name with the first name, the database id, or the card number.
// A card text that is no number moves nothing; false then.
bool RunQuickSearch(Table &arTeiln, ArchivQuickSearch kind, const QString &text, const QString &vorname);

// ---------------------------------------------------------------- view options

// One optional column of the archive window: its menu text, field, key in the
// window's INI section and default.
struct ArchivViewItem
{
    const char *caption;
    const char *field;
    const char *key;
    bool byDefault;
};
constexpr int ArchivViewItemCount = 12;
const std::array<ArchivViewItem, ArchivViewItemCount> &ArchivViewItems();

// Which optional columns the archive window shows, in the order of ArchivViewItems().
struct ArchivViewOptions
{
    std::array<bool, ArchivViewItemCount> show{};
    ArchivViewOptions();
    bool shows(const QString &field) const;
    void Read(const IniFile &ini, const QString &section);
    void Write(IniFile &ini, const QString &section) const;
};

// ---------------------------------------------------------------- category map

// The shape of the in-memory archive-category map: one row per archive
// category; KatNr -1 while it goes nowhere.
TableDef ArchiveCatMapDef();

// Empties the open map and fills it from the archive categories, then from
// WK.CFG [AltClasses] and the competition's categories.
void PrepareArchiveCatMap(Table &map, Table &arKat, Table &kat, const QString &wkCfgFile);

// The map dialog's OK: each typed competition short name is looked up in Kat
// with the letter case ignored; found, its number is kept, else the name is
// cleared and the archive category goes nowhere (KatNr -1).
void ResolveArchiveCatMap(Table &map, Table &kat);

// Replaces the rows of `to` with those of `from` (both open maps).
void CopyArchiveCatMap(Table &from, Table &to);

// The competition category the map sends an archive category to; -1 when none.
int MappedKatNr(Table &map, int arKatNr);

// ---------------------------------------------------------------- taking a runner

// The questions before a runner is taken into the entry grid, by the state
// of the grid's current row. What the entry window does next:
enum class ArchivTakeStep {
    Stop,     // the user declined: leave the row as it is
    NewRow,   // start a new row, then copy
    EditRow,  // put the current row into edit, then copy over it
    Copy      // the row is already being edited or inserted: copy
};
struct ArchivTakeDecision
{
    ArchivTakeStep step = ArchivTakeStep::Stop;
    bool overwrite = false;   // the entry window's overwrite flag afterwards
    QString stateText;        // the archive window's state text afterwards
    bool changeStateText = true;
};
QString ArchivTakeCaption();
QString ArchivOverwriteQuestion();
QString ArchivNewEntryQuestion();
QString ArchivStateInsert();     // "Einfügen"
QString ArchivStateOverwrite();  // "Überschr."
// Asks through the message service. hasRow: the grid has a current record
// (an empty grid has nothing to overwrite).
ArchivTakeDecision AskArchivTake(TableState rowState, bool overwrite, bool hasRow);

// The archive options of the entry window that steer the copy.
struct ArchivCopyOptions
{
    bool copyCat = true;     // "Kategorie übernehmen"
    bool setRented = false;  // "Gemieteten Chip setzen"
    // The on-the-day entry: the archive category as it is (no category map),
    // the card number into this stage only (0: every stage), and a category
    // that cannot be found leaves the one already chosen.
    bool useCatMap = true;
    int cardStage = 0;
    bool keepKatWhenNone = false;
};

// An address the participant receives when the row is stored.
struct ArchivAdress
{
    QString Name, Strasse, Zus, PLZ, Ort, Tel, Fax, EMail;
};

// What a taken runner leaves to be written into other tables; nothing of it
// is written before the participant is stored, so a cancelled row leaves the
// clubs and addresses as they were.
struct ArchivPending
{
    bool copyClub = false;           // the competition lacks the runner's club
    int archiveClubNr = -10;
    int provisionalClubNr = -1;      // the number shown in the row until the club is copied
    int assignedClubNr = -1;         // set by a store that was then taken back
    std::optional<ArchivAdress> adress;
    bool empty() const { return !copyClub && !adress; }
};
// The competition number a club of the archive has or will have, and whether
// it must be copied. -10: no archive club of that number (no club).
struct ArchivClubChoice
{
    int clubNr = -10;
    bool copy = false;
    bool knownUnderOtherNumber = false; // kept archive numbers: the competition has it under another
};
ArchivClubChoice ChooseArchiveClub(int archiveClubNr, Table &club, Table &arClub, bool copyClubno);

// Copies runners of the archive into participant rows of the open
// competition: the person, card and extra fields, the category (through the
// map or by age and sex), the club and the address. The club and address are
// written only by Store, in the transaction that stores the participant.
//
// club and adress are the competition's tables, each numbered by a
// TDWDBAutoInc of the caller (the club's switched off while archive club
// numbers are kept), arClub and arAdress the archive's; all open.
class TArchivCopy
{
public:
    TArchivCopy(TOLWKDaten &data, Table &club, Table &adress, Table &arClub, Table &arAdress);

    // Fills the row teiln is editing or inserting from the runner arTeiln
    // stands on and returns what is left for Store. katByAge: the category by
    // the runner's age and sex (-1 none), asked only when needed.
    ArchivPending CopyFromArchiv(Table &teiln, Table &arTeiln, Table &assignDB, const ArchivCopyOptions &options,
                                 const std::function<int()> &katByAge);

    // Stores the row: in one transaction the club is copied (when the row
    // still shows its provisional number), the new address appended and the
    // participant's earlier own address deleted, and `post` stores the
    // participant. A failure anywhere takes all of it back and leaves the row
    // in edit with the values it had; the error passes on.
    void Store(Table &teiln, ArchivPending &pending, const std::function<void()> &post);

    // The writes of Store without its transaction and post: for the
    // participant table's write hook (Table::Hooks::beforeWrite), so every
    // way of storing the row takes them along. When the row keeps the
    // club's provisional number (or the one an earlier, failed store gave),
    // the club is copied and the row gets its number; the address is
    // appended, the participant's earlier own address deleted, and the row
    // gets the new address. A failure throws (the caller's transaction then
    // takes all of it back).
    void WritePending(Table &teiln, ArchivPending &pending);

private:
    TOLWKDaten &m_data;
    Table &m_club, &m_adress, &m_arClub, &m_arAdress;
};
