#include "finish/CardEntry.h"

#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKZeiten.h"
#include "core/SIKartenDB.h"
#include "core/SIKartenTXT.h"
#include "core/TableWords.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "core/ZielQuelle.h"
#include "finish/LiveTables.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/LockWait.h"
#include "platform/MessageService.h"
#include "platform/ReadTransaction.h"
#include "platform/ServerAnswer.h"
#include "platform/Table.h"

#include <QDir>

#include <cerrno>
#include <optional>
#include <cstring>

#include <unistd.h>

namespace {

const QString IdNrF = QStringLiteral("IdNr");

// No reserve place could be made for a card without owner: the card has no owner.
struct NoReservePlace
{
};

// The owner's category or its course was not found in look-ups kept from an
// earlier read: they are read again before anything is stored from them.
struct CoursesUnread
{
};

// The post was refused and the owner read afresh no longer has what he was
// found by: the card's owner is looked up (and asked about) again.
struct OwnerChanged
{
};

QString stageField(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

std::unique_ptr<Table> openTable(const QString &folder, const char *name, const char *index = nullptr)
{
    auto t = std::make_unique<Table>(folder, QLatin1String(name));
    if (index)
        t->setIndexName(QLatin1String(index));
    t->open();
    return t;
}

} // namespace

int TMessageCardQuestions::OwnerStartNo(int startNo, qint32 cardNumber)
{
    NumberRequest request;
    request.caption = OwnerStartNoCaption(startNo, cardNumber);
    request.label = OwnerStartNoLabel(cardNumber);
    request.value = startNo;
    request.maxLength = 5;
    return MessageService::instance().askNumber(request).value_or(-1);
}

bool TMessageCardQuestions::YesNo(const QString &caption, const QString &text) { return AskYesNo(caption, text); }

TCardEntrySettings TCardEntrySettings::Of(const TPXWKCfg &wk, const TPXAppCfg &app, int stage,
                                          const QString &logFile)
{
    TCardEntrySettings s;
    s.stage = stage < 1 ? 1 : stage;
    s.timeFormat = app.RptZFormat;
    s.clockTime = app.StZAbs;
    s.nameLayout = app.NameLayout;
    s.zeroTime = wk.StZT[size_t(s.stage)];
    const QDateTime zeroDate = ValueToQDateTime(wk.StZTDate[size_t(s.stage)]);
    s.zeroDate = zeroDate.isValid() ? zeroDate.date() : QDate();
    s.readStartTime = wk.SIReadStartTime;
    s.readSplitTimes = wk.SIReadSplitTimes;
    s.readFinishTime = wk.SIReadFinishTime;
    s.card = SICardSettingsOf(wk);
    s.logFile = logFile;
    return s;
}

QString FinishTimeText(TWKZeit t, const TReadResultFormat &format)
{
    return WKZeitToClockOrStr(t, format.timeFormat, format.clockTime, format.zeroTime);
}

TReadResultLines ReadResultLines(const TReadResult &r, const TReadResultFormat &format)
{
    TReadResultLines lines;
    const auto number = [](qint32 n) { return n > 0 ? QString::number(n) : QString(); };
    lines.cells[76] = format.now.toString(QStringLiteral("HH:mm:ss"));
    lines.cells[5] = number(r.StartNr);
    lines.cells[140] = number(r.SIKartenNr);
    lines.cells[1] = r.Name;
    lines.cells[4] = FinishTimeText(r.Start, format);
    lines.cells[21] = FinishTimeText(r.Finish, format);
    lines.cells[16] = WKZeitToStr(SubWKZeit(r.Finish, r.Start), format.timeFormat);
    lines.cells[2] = r.ClubName;
    lines.cells[15] = r.KatKurz;
    lines.cells[3] = r.KatLang;
    const QString indent = QStringLiteral("     ");
    if (r.Missing)
        lines.texts << indent + MLTranslate(QStringLiteral("*** Zeiten fehlen:")) + QLatin1Char(' ') + r.MissingText;
    if (r.FinishBeforeStartTurn > 0)
        lines.texts << indent
                           + MLTranslate(QStringLiteral("*** Zielzeit der SI-Karte vor der Startzeit: %1 Stunden "
                                                        "später gerechnet, bitte prüfen!"))
                                 .arg(r.FinishBeforeStartTurn / WKZeitHour);
    // The finish clock is named only when its journal holds the time for him.
    if (r.ReplacedFinish <= WKZeitMax)
        lines.texts << indent
                           + (r.ReplacedOnFinishClock
                                  ? MLTranslate(QStringLiteral("*** SI-Karte ohne Zielzeit: die Zielzeit %1 der "
                                                               "Zeitnahme ist ersetzt, dort aber noch zugeordnet. "
                                                               "Bitte prüfen!"))
                                  : MLTranslate(QStringLiteral("*** SI-Karte ohne Zielzeit: die bisherige Zielzeit %1 "
                                                               "ist ersetzt. Bitte prüfen!")))
                                 .arg(FinishTimeText(r.ReplacedFinish, format));
    if (IsWKZeit(r.FinishReplacedByCard))
        lines.texts << indent
                           + (r.ReplacedOnFinishClock
                                  ? MLTranslate(QStringLiteral("Zielzeit %1 (Zeitnahme) durch %2 der SI-Karte ersetzt"))
                                  : MLTranslate(QStringLiteral("Zielzeit %1 durch %2 der SI-Karte ersetzt")))
                                 .arg(FinishTimeText(r.FinishReplacedByCard, format), FinishTimeText(r.Finish, format));
    if (!r.HasControls && r.KatNr != ReservePlace::KatNr)
        lines.texts << indent + MLTranslate(QStringLiteral("*** Keine Strecke zugeordnet"));
    if (r.Rented)
        lines.texts << indent + QStringLiteral("##### ") + MLTranslate(QStringLiteral("Diese SI-Karte wurde gemietet."))
                           + QStringLiteral(" #####");
    if (r.Lost) {
        lines.texts << indent + QStringLiteral("##### ")
                           + MLTranslate(QStringLiteral("Diese SI-Karte wurde als verloren gemeldet!"))
                           + QStringLiteral(" #####");
        lines.texts << indent + r.LostDate.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + r.LostText;
        lines.errorSound = true;
    }
    if (r.LostUnchecked)
        lines.texts << indent
                           + MLTranslate(QStringLiteral("*** Nicht geprüft, ob die SI-Karte als verloren gemeldet ist: "
                                                        "das Archiv antwortet nicht"));
    if (r.TakenOutBeforeAnswer)
        lines.texts << indent + MLTranslate(QStringLiteral("*** SI-Karte gespeichert, aber vor dem Piepton entnommen"));
    return lines;
}

QString KeptFirstReadText(const TCardEntryResult &result)
{
    const TReadResult &r = result.read;
    QString runner = r.StartNr > 0 ? MLTranslate(QStringLiteral("Stnr")) + QLatin1Char(' ') + QString::number(r.StartNr)
                                         + QLatin1Char(' ')
                                   : QString();
    return QStringLiteral("     ")
           + MLTranslate(QStringLiteral("*** SI-Karte %1 nicht übernommen: die zuerst eingelesene SI-Karte von %2 "
                                        "bleibt gespeichert"))
                 .arg(r.SIKartenNr)
                 .arg(runner + r.Name);
}

TCardEntry::TCardEntry(const QString &wkFolder, const QString &archiveFolder, const TCardEntrySettings &settings,
                       TCardQuestions *questions)
    : Settings(settings), m_questions(questions ? questions : &m_messageQuestions), m_wkFolder(wkFolder)
{
    m_teiln = openTable(wkFolder, "Teiln");
    m_kat = openTable(wkFolder, "Kat");
    m_club = openTable(wkFolder, "Club");
    m_bahnen = openTable(wkFolder, "Bahnen");
    m_bahnTeil = openTable(wkFolder, "BahnTeil", "TbNr");
    m_bahnPosten = openTable(wkFolder, "BahnPosten", "PNr");
    m_teilnZeit = openTable(wkFolder, "TeilnZeit");
    m_siTeiln = openTable(wkFolder, "SITeiln");
    m_siOther = openTable(wkFolder, "SITeiln");
    m_courses = std::make_unique<TTablesWatch>(
        std::initializer_list<const Table *>{m_kat.get(), m_bahnen.get(), m_bahnTeil.get(), m_bahnPosten.get()});
    m_times.KeepCourseView = false;
    if (!archiveFolder.isEmpty() && Database::exists(archiveFolder)) {
        try {
            m_siLost = openTable(archiveFolder, "SILost");
        } catch (const std::exception &) {
            m_siLost.reset(); // no archive to tell lost cards: they are entered all the same
        }
    }
}

TCardEntry::~TCardEntry() = default;

bool TCardEntry::OpenArchive(const QString &archiveFolder)
{
    try {
        m_siLost = openTable(archiveFolder, "SILost");
        return true;
    } catch (const std::exception &) {
        m_siLost.reset();
        return false;
    }
}

std::unique_ptr<TDBSITeilnSatz> TCardEntry::newCardRecord() const
{
    return std::make_unique<TDBSITeilnSatz>(-1, Settings.timeFormat, Settings.zeroDate, Settings.zeroTime,
                                            Settings.clockTime, Settings.CardSettings());
}

namespace {

// Where a database failure lies: the table it names, else (a failure of
// the whole transaction, such as its commit on a full disk) the database.
QString failurePlace(const DatabaseError &e, const QString &wkFolder)
{
    if (!e.tableName().isEmpty())
        return MLTranslate(QStringLiteral("Datei")) + QStringLiteral(": ") + TableWord(e.tableName());
    const QString where = Database::isServerName(wkFolder)
                              ? wkFolder + QStringLiteral(" (") + MLTranslate(QStringLiteral("Server")) + QLatin1Char(' ')
                                    + Database::server().host + QLatin1Char(')')
                              : QDir::toNativeSeparators(QDir(wkFolder).filePath(Database::fileName()));
    return MLTranslate(QStringLiteral("Datenbank")) + QStringLiteral(": ") + where;
}

// Why a card that was read right could not be stored, in the volunteer's words.
QString failureCause(const std::exception &e, const QString &logFile, const QString &wkFolder)
{
    const QString nl = QStringLiteral("\r\n");
    if (dynamic_cast<const SILogError *>(&e))
        return MLTranslate(QStringLiteral("Die SI-Karten Log-Datei kann nicht geschrieben werden:")) + nl + logFile
               + nl + QString::fromUtf8(e.what());
    if (const auto *engine = dynamic_cast<const EngineError *>(&e))
        return MLTranslate(DBISAMErrorText(*engine)) + nl + failurePlace(*engine, wkFolder);
    if (const auto *failure = dynamic_cast<const DatabaseError *>(&e))
        return MLTranslate(failure->message()) + nl + failurePlace(*failure, wkFolder);
    return QString::fromUtf8(e.what());
}

} // namespace

QString CardEntryFailureText(const TCardEntryResult &result)
{
    if (result.outcome != TCardOutcome::Failed)
        return QStringLiteral("Fehlerhafte SI-Karte.\\\\nLesen Sie diese SI-Karte noch einmal!");
    const QString nl = QStringLiteral("\r\n");
    return MLTranslate(QStringLiteral("Die SI-Karte wurde richtig gelesen, konnte aber nicht gespeichert werden.")) + nl
           + nl + result.error + nl + nl
           + MLTranslate(QStringLiteral("Beheben Sie den Fehler und lesen Sie die SI-Karte dann noch einmal."));
}

TCardEntryResult TCardEntry::Enter(const TControlCard &card, bool alreadyLogged)
{
    TCardEntryResult result;
    if (!CardReadOK(card)) {
        result.outcome = TCardOutcome::BadCard;
        return result;
    }
    if (Settings.mode != TCardEntryMode::Batch) {
        if (card.CardNumber == LastCardNumber && LastCardDone) {
            result.outcome = TCardOutcome::Repeated;
            return result;
        }
        LastCardDone = false;
    }
    m_logged = alreadyLogged;
    m_owner = TReadResult{};
    m_owner.SIKartenNr = card.CardNumber;
    try {
        std::unique_ptr<TDBSITeilnSatz> record = newCardRecord();
        record->AssignCard(card);
        return enterRecord(*record, &card, card.StartNumber);
    } catch (const EngineError &e) {
        result.error = failureCause(e, Settings.logFile, m_wkFolder);
        result.databaseAway = e.code() == EngineCode::DriveNotReady;
        result.locked = IsLockFailure(e);
        result.serverSlow = IsServerSlow(e);
        if (IsNotKnown(e)) {
            // Waits as for a slow server; its next try looks first.
            result.notKnown = result.locked = result.serverSlow = true;
            if (m_owner.IdNr > 0)
                m_unknownStore = UnknownStore{card.CardNumber, m_owner.IdNr};
        }
        result.read = m_owner;
    } catch (const std::exception &e) {
        result.error = failureCause(e, Settings.logFile, m_wkFolder);
    }
    readAllAfterFailure();
    result.logged = m_logged;
    return result;
}

TCardEntryResult TCardEntry::EnterLogRecord(const TTxtSITeilnSatz &log)
{
    TCardEntryResult result;
    try {
        std::unique_ptr<TDBSITeilnSatz> record = newCardRecord();
        record->AssignFromTxt(log);
        record->Settings = Settings.CardSettings();
        return enterRecord(*record, nullptr, log.StartNumber);
    } catch (const std::exception &e) {
        result.error = failureCause(e, Settings.logFile, m_wkFolder);
        readAllAfterFailure();
        return result;
    }
}

TCardEntryResult TCardEntry::enterRecord(TDBSITeilnSatz &card, const TControlCard *fromStation, qint32 startNumber)
{
    TCardEntryResult result;
    for (;;) {
        Owner owner;
        if (!lookUpOwner(card, startNumber, owner, result))
            return result;
        // The log first: a card the tables lose can still be entered from it.
        if (fromStation && !Settings.logFile.isEmpty() && !m_logged) {
            appendLog(*fromStation, card.ReadTime);
            m_logged = true;
        }
        result.logged = m_logged;
        result.readTime = card.ReadTime;
        if (owner.ownStoreFound) {
            m_unknownStore.reset();
            break;
        }
        try {
            store(card, owner, result);
            m_unknownStore.reset();
            break;
        } catch (const NoReservePlace &) {
            result.outcome = TCardOutcome::Dropped;
            return result;
        } catch (const OwnerChanged &) {
            // The card may be somebody else's now: looked up and asked about again.
        }
    }
    result.outcome = TCardOutcome::Stored;
    result.read = readResult();
    if (Settings.mode != TCardEntryMode::Batch) {
        LastCardNumber = card.CardNumber;
        LastCardDone = true;
    }
    return result;
}

bool TCardEntry::lookUpOwner(TDBSITeilnSatz &card, qint32 startNumber, Owner &owner, TCardEntryResult &result)
{
    struct EndLookups
    {
        std::unique_ptr<ReadTransaction> &read;
        ~EndLookups() { read.reset(); }
    } endLookups{m_lookups};
    if (!m_teiln->database().isServer())
        m_lookups = std::make_unique<ReadTransaction>(m_teiln->database());
    // Another workstation or window may have changed runners or cards since
    // the last look; with 20,000 runners reading them again costs a few ms.
    // The punches too: a row written meanwhile for this runner (a batch of
    // stored cards, another workstation) would else be made a second time.
    if (m_seen.Changed(m_teiln->database())) {
        m_teiln->refresh();
        m_siTeiln->refresh();
        m_teilnZeit->refresh();
    }
    m_seen.Keep();
    if (m_courses->stale())
        readCoursesAfresh();
    if (!findOwner(card, startNumber, owner, result.alreadyRead)) {
        result.outcome = TCardOutcome::Dropped;
        if (owner.keptFirst) {
            // Answered, nothing stored: the station beeps, the log says why.
            result.outcome = TCardOutcome::Repeated;
            result.keptFirstRead = true;
            result.read.IdNr = owner.id;
            result.read.SIKartenNr = card.CardNumber;
            result.read.StartNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("StartNr")));
            result.read.Name = GetPersonName(*m_teiln, Settings.nameLayout, QString());
        }
        return false;
    }
    m_owner = TReadResult{};
    m_owner.SIKartenNr = card.CardNumber;
    if (!owner.reserve && FieldAsInt(m_teiln->fieldByName(IdNrF)) == owner.id) {
        // Shown while the card waits for the database.
        m_owner.IdNr = owner.id;
        m_owner.StartNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("StartNr")));
        m_owner.Name = GetPersonName(*m_teiln, Settings.nameLayout, QString());
        owner.cardNumber = FieldAsInt(m_teiln->fieldByName(stageField("SIKartenNr", Settings.stage)));
        owner.katNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("KatNr")));
    }
    return true;
}

TReadResult TCardEntry::CardOwner(qint32 cardNumber)
{
    TReadResult owner;
    owner.SIKartenNr = cardNumber;
    try {
        if (locateOwner(0, cardNumber, 0)) {
            owner.IdNr = FieldAsInt(m_teiln->fieldByName(IdNrF));
            owner.StartNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("StartNr")));
            owner.Name = GetPersonName(*m_teiln, Settings.nameLayout, QString());
        }
    } catch (const std::exception &) {
        // Not to be read now: the number alone, and the next card reads all afresh.
        readAllAfterFailure();
    }
    return owner;
}

bool TCardEntry::locateOwner(int pass, qint32 cardNumber, qint32 startNumber)
{
    const auto find = [&] {
        if (pass == 0)
            return m_teiln->locate(stageField("SIKartenNr", Settings.stage), cardNumber);
        return startNumber > 0 && m_teiln->locate(QStringLiteral("StartNr"), startNumber);
    };
    if (find())
        return true;
    // A view that read nothing (cut off by a lost connection) or a runner
    // entered a moment ago: asked once more before the card counts as unknown.
    m_teiln->refresh();
    return find();
}

bool TCardEntry::readForSomebodyElse(qint32 cardNumber, qint32 owner)
{
    // Mostly the card was never read, or read for somebody else: one look-up
    // tells, while the cards read afresh for this card are still the file's
    // state (no question has been asked since, that would have let another
    // workstation store). A card read for its owner before needs to know
    // whether another runner's record has it too.
    if (m_lookups) {
        if (!m_siTeiln->locate(QStringLiteral("SIKartenNr"), cardNumber))
            return false;
        if (FieldAsInt(m_siTeiln->fieldByName(IdNrF)) != owner)
            return true;
    }
    // Setting the filter reads the view afresh.
    m_siOther->setFilter({FilterCondition{QStringLiteral("SIKartenNr"), cardNumber},
                          FilterCondition{IdNrF, owner, FilterCondition::NotEqual}});
    return !m_siOther->isEmpty();
}

int TCardEntry::askOwnerStartNo(int startNo, qint32 cardNumber)
{
    m_lookups.reset();
    const LockWaitSuspended box;
    return m_questions->OwnerStartNo(startNo, cardNumber);
}

bool TCardEntry::askYesNo(const QString &caption, const QString &text)
{
    m_lookups.reset();
    const LockWaitSuspended box;
    return m_questions->YesNo(caption, text);
}

QString TCardEntry::participantText()
{
    const int startNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("StartNr")));
    const QString number = startNr > 0 ? MLTranslate(QStringLiteral("Stnr")) + QLatin1Char(' ') + QString::number(startNr)
                                       : QString();
    return number + QStringLiteral("  ") + GetPersonName(*m_teiln, Settings.nameLayout, QString());
}

// Only looks and asks: nothing is written here, so every answer is in before
// the card's transaction opens.
bool TCardEntry::findOwner(TDBSITeilnSatz &card, qint32 startNumber, Owner &owner, bool &alreadyRead)
{
    const bool batch = Settings.mode == TCardEntryMode::Batch;
    const bool silent = Settings.mode == TCardEntryMode::Silent;
    const QString reserveQuestion =
        QStringLiteral("Soll diese SI-Karte einstweilen auf einem Reserveplatz zwischengespeichert werden?");
    alreadyRead = false;
    int pass = 0;
    for (;;) {
        if (!locateOwner(pass, card.CardNumber, startNumber)) {
            const int answer = silent || batch ? -1 : askOwnerStartNo(startNumber, card.CardNumber);
            if (answer > 0) {
                startNumber = answer;
                pass = 1;
                continue;
            }
            if (!silent && !batch && !askYesNo(QStringLiteral("SI-Karte nicht gefunden"), reserveQuestion))
                return false;
            owner.reserve = true;
            return true;
        }
        owner.id = FieldAsInt(m_teiln->fieldByName(IdNrF));
        const bool reserveOwner = FieldAsInt(m_teiln->fieldByName(QStringLiteral("KatNr"))) == ReservePlace::KatNr;
        alreadyRead = SICardAlreadyRead(owner.id, *m_siTeiln);
        if (batch || reserveOwner)
            return true;
        const QString text = participantText();
        // A start number given for the card: the runner's own card, when he
        // has another, is no longer his once this one is stored. Said before.
        const qint32 ownCard = FieldAsInt(m_teiln->fieldByName(stageField("SIKartenNr", Settings.stage)));
        if (pass == 1 && ownCard > 0 && ownCard != card.CardNumber
            && !askYesNo(text, QStringLiteral("Dieser Teilnehmer hat die SI-Karte %1.\\\\n"
                                              "Sie wird durch die SI-Karte %2 ersetzt.")
                                   .arg(ownCard)
                                   .arg(card.CardNumber))) {
            const int answer = askOwnerStartNo(-1, card.CardNumber);
            if (answer > 0) {
                startNumber = answer;
                continue;
            }
            if (!askYesNo(QStringLiteral("SI-Karte nicht gefunden"), reserveQuestion))
                return false;
            owner = Owner{-1, true};
            alreadyRead = false;
            return true;
        }
        // This entry's own store that went in unanswered: nothing to ask.
        if (alreadyRead && m_unknownStore && m_unknownStore->cardNumber == card.CardNumber
            && m_unknownStore->owner == owner.id && storedReadingIs(card, owner.id)) {
            owner.ownStoreFound = true;
            return true;
        }
        if (alreadyRead
            && !askYesNo(text, QStringLiteral("Für diesen Teilnehmer wurde bereits ein Chip eingelesen.\\\\n"
                                              "Dieser wird jetzt überschrieben."))) {
            // Found by the card's number: it is his card, read once more.
            // "Nein" keeps what was read first.
            if (pass == 0) {
                owner.keptFirst = true;
                return false;
            }
            const int answer = askOwnerStartNo(startNumber, card.CardNumber);
            if (answer > 0) {
                startNumber = answer;
                pass = 1;
                continue;
            }
            if (!askYesNo(QStringLiteral("Diese SI-Karte wurde bereits einem anderen Läufer zugeordnet."),
                          reserveQuestion))
                return false;
            owner = Owner{-1, true};
            alreadyRead = false;
            return true;
        }
        if (readForSomebodyElse(card.CardNumber, owner.id)
            && !askYesNo(text, QStringLiteral("Diese SI-Karte wurde bereits für einen anderen Läufer "
                                              "eingelesen.\\\\nTrotzdem für diesen Läufer lesen?")))
            return false;
        return true;
    }
}

bool TCardEntry::storedReadingIs(TDBSITeilnSatz &card, qint32 owner)
{
    std::unique_ptr<TDBSITeilnSatz> stored = newCardRecord();
    stored->RecNr = owner;
    if (!stored->LoadFromTable(*m_siTeiln) || stored->CardNumber != card.CardNumber)
        return false;
    // The punches as a card keeps them (a card 6 has no slots above 998).
    const auto kept = [](const TSIChipTimes &chip) {
        std::vector<std::pair<int, qint32>> punches;
        for (const TSIPunchSlot &p : chip.Punches)
            if (p.Code <= 998)
                punches.emplace_back(p.Code, p.Time);
        return punches;
    };
    const TSIChipTimes a = stored->ChipTimes(), b = card.ChipTimes();
    return a.Start.Time == b.Start.Time && a.Finish.Time == b.Finish.Time && a.Check.Time == b.Check.Time
           && kept(a) == kept(b);
}

void TCardEntry::appendLog(const TControlCard &card, double readTime)
{
    // The error's text is the system's reason; the file is named by whoever shows it.
    if ((!m_log.isOpen() || m_log.fileName() != Settings.logFile) && !OpenSILog(Settings.logFile, m_log))
        throw SILogError(m_log.errorString().toStdString());
    TTxtSITeilnSatz record(-1, Settings.timeFormat, Settings.zeroDate, Settings.zeroTime, Settings.clockTime,
                           Settings.card);
    record.AssignCard(card);
    record.ReadTime = readTime;
    try {
        WriteSILogRecord(record, m_log);
    } catch (const SILogError &) {
        const QString reason = m_log.errorString();
        m_log.close(); // opened afresh for the next card: the fault may be mended by then
        throw SILogError(reason.toStdString());
    }
    // On the disk before the station is told: the card must survive a power cut.
    if (::fdatasync(m_log.handle()) != 0) {
        const int error = errno;
        m_log.close();
        throw SILogError(std::strerror(error));
    }
}

void TCardEntry::LogCard(const TControlCard &card)
{
    // With the moment the card was read, as its store would have logged it.
    std::unique_ptr<TDBSITeilnSatz> record = newCardRecord();
    record->AssignCard(card);
    appendLog(card, record->ReadTime);
}

void TCardEntry::readAllAfterFailure()
{
    // A failed read may have left any table half read (the connection lost
    // in the middle of it): the next card reads them all again.
    m_seen.Forget();
    m_courses->forget();
}

void TCardEntry::readCoursesAfresh()
{
    for (Table *t : {m_kat.get(), m_bahnen.get(), m_bahnTeil.get(), m_bahnPosten.get()})
        t->refresh();
}

int TCardEntry::courseOfOwner(bool coursesFresh)
{
    const Field &katNr = m_teiln->fieldByName(QStringLiteral("KatNr"));
    if (katNr.isNull())
        return -1;
    // Only a fresh read may say that the category or its course is not there
    // (a reserve place's category need not be there at all).
    if (!m_kat->locate(QStringLiteral("KatNr"), katNr.asInteger())) {
        if (!coursesFresh && katNr.asInteger() != ReservePlace::KatNr)
            throw CoursesUnread();
        return -1;
    }
    const int bahnNr = FieldAsInt(m_kat->fieldByName(stageField("BahnNr", Settings.stage)));
    if (bahnNr <= 0)
        return -1; // a category without a course
    if (!m_bahnen->locate(QStringLiteral("BahnNr"), bahnNr)
        || (!coursesFresh && !m_bahnPosten->locate(QStringLiteral("BahnNr"), bahnNr))) {
        if (!coursesFresh)
            throw CoursesUnread();
        return -1;
    }
    return bahnNr;
}

void TCardEntry::store(TDBSITeilnSatz &card, const Owner &owner, TCardEntryResult &result)
{
    bool coursesFresh = false;
    for (int attempt = 1;; ++attempt) {
        try {
            storeOnce(card, owner, result, coursesFresh);
            return;
        } catch (const CoursesUnread &) {
            if (m_teiln->state() != TableState::Browse)
                m_teiln->cancel();
            // Never stored from a look-up that found nothing: read them
            // again; what a fresh read does not find is not there.
            readCoursesAfresh();
            coursesFresh = true;
        } catch (const EngineError &e) {
            if (m_teiln->state() != TableState::Browse)
                m_teiln->cancel();
            // Another workstation changed the runner since it was read, or
            // made the row of his punches this store would have made (on the
            // server nothing keeps that out between the look and the write):
            // read him fresh and store again, while the card is still in
            // the station.
            const bool punchRowMade = e.code() == EngineCode::KeyViolation
                                      && e.tableName().compare(m_teilnZeit->tableName(), Qt::CaseInsensitive) == 0;
            if ((e.code() != EngineCode::RecordChanged && !punchRowMade) || attempt >= MaxStoreAttempts
                || result.retries >= MaxStoreAttempts)
                throw;
            ++result.retries;
            m_seen.Changed(m_teiln->database());
            readRunnersAfresh();
            m_seen.Keep();
            // A change of what he was found by makes him perhaps nobody's
            // owner: the card is looked up again, with its questions. Any
            // other change is stored over.
            if (!stillOwner(owner))
                throw OwnerChanged();
        }
    }
}

void TCardEntry::readRunnersAfresh()
{
    for (Table *t : {m_teiln.get(), m_siTeiln.get(), m_teilnZeit.get()})
        t->refresh();
}

void TCardEntry::lookAgainUnderWriteLock(const Owner &owner, TCardEntryResult &result)
{
    // What another workstation committed since the look (while a question
    // was open, or in the moment before this lock) is read now, as the
    // finish journal reads under its lock: a row of the runner's punches
    // made meanwhile is written over, not made a second time. On a file
    // nothing more comes between this look and the write; on the server a
    // row made later is met by the store. An owner changed in what he was
    // found by sends the card back to its look-up, as a refused post does.
    if (!m_seen.Changed(m_teiln->database()))
        return;
    readRunnersAfresh();
    m_seen.Keep();
    if (!stillOwner(owner)) {
        ++result.retries;
        throw OwnerChanged();
    }
}

bool TCardEntry::stillOwner(const Owner &owner)
{
    if (owner.reserve)
        return true; // a place made by the store itself
    return m_teiln->locate(IdNrF, owner.id)
           && FieldAsInt(m_teiln->fieldByName(stageField("SIKartenNr", Settings.stage))) == owner.cardNumber
           && FieldAsInt(m_teiln->fieldByName(QStringLiteral("KatNr"))) == owner.katNr;
}

void TCardEntry::storeOnce(TDBSITeilnSatz &card, const Owner &owner, TCardEntryResult &result, bool coursesFresh)
{
    const int stage = Settings.stage;
    Transaction transaction(*m_teiln);
    lookAgainUnderWriteLock(owner, result);
    qint32 id = owner.id;
    if (owner.reserve) {
        // Inside: the place is gone again when the card is not stored. Without
        // a maker the card has no owner.
        id = Settings.makeReservePlace ? Settings.makeReservePlace(*m_teiln) : -1;
        if (id <= 0)
            throw NoReservePlace();
    }
    if (!m_teiln->locate(IdNrF, id))
        throw EngineError(EngineCode::RecordChanged, m_teiln->tableName(), QStringLiteral("participant gone"));
    card.RecNr = id;

    // The owner's category and its course.
    const int courseNr = courseOfOwner(coursesFresh);
    bool mass = true;
    TWKZeit start = GetStartTime(*m_teiln, *m_bahnen, mass, stage, *m_kat);
    if (Settings.readStartTime && !mass && card.StartPunchTime() < WKZeitNone)
        start = card.StartPunchTime();

    card.SetStartFinish(start, WKZeitNone);
    // With less than 12 hours every run lies in one turn of the chip clock
    // after the zero time: a finish earlier in that turn than the start was
    // punched before it (a wrong start, a card not cleared), and is moved on
    // by a whole turn. Stored as it comes, but the log says so.
    m_finishBeforeStartTurn = 0;
    if (Settings.readFinishTime && !Settings.card.SC5Use12H && !Settings.card.SC6UseWeekday && IsWKZeit(start)
        && IsWKZeit(card.FinishPunch.Time)) {
        const TWKZeit turn = card.IsCard6() ? WKZeitDay : SIHalfDay;
        if (card.FinishPunch.Time % turn < start % turn)
            m_finishBeforeStartTurn = turn;
    }
    if (!m_times.LoadWithCardUsing(id, card, *m_teilnZeit, *m_bahnPosten, *m_bahnTeil, *m_bahnen, courseNr,
                                   Settings.readSplitTimes, Settings.readFinishTime))
        m_times.Reset(id);
    m_times.SetStartFinish(start, WKZeitNone);
    m_times.CollectMissing();

    card.WriteToTable(*m_siTeiln);
    m_times.Save(*m_teilnZeit);

    // The finish the runner had, when a card without one takes it away: the
    // finish clock's journal still shows that time as his.
    const Field &oldFinish = m_teiln->fieldByName(stageField("Ziel", stage));
    m_replacedFinish = WKZeitNone;
    if (!oldFinish.isNull() && IsWKZeit(oldFinish.asInteger()) && !IsWKZeit(card.FinishPunch.Time)
        && m_times.Finish != oldFinish.asInteger())
        m_replacedFinish = oldFinish.asInteger();
    // The card's finish in the place of the one he had (the finish clock's, typed).
    m_replacedByCard = WKZeitNone;
    if (Settings.readFinishTime && !oldFinish.isNull() && IsWKZeit(oldFinish.asInteger())
        && IsWKZeit(card.FinishPunch.Time) && IsWKZeit(m_times.Finish) && m_times.Finish != oldFinish.asInteger())
        m_replacedByCard = oldFinish.asInteger();
    m_teiln->edit();
    m_teiln->setValue(stageField("SIKartenNr", stage), card.CardNumber);
    if (Settings.readStartTime && !mass && m_times.Start < WKZeitNone)
        m_teiln->setValue(stageField("Start", stage), m_times.Start);
    m_teiln->setValue(stageField("NCKen", stage), 0);
    m_teiln->setValue(stageField("Ziel", stage), m_times.Finish);
    m_teiln->setValue(stageField("ZielQuelle", stage), ZielQuelle::Stempel);
    m_teiln->setValue(stageField("Zeit", stage), SubWKZeit(m_times.Finish, m_times.Start));
    m_teiln->post();
    // What was committed between the look and this write is read by the
    // next card.
    const OwnCommit own = BeforeOwnCommit(m_teiln->database());
    transaction.commit();
    m_seen.KeepAfterOwnCommit(m_teiln->database(), own);
    result.owner = id;
    result.reserveMade = owner.reserve;
}

TReadResult TCardEntry::readResult()
{
    TReadResult r;
    try {
        // One read of a file for the look-ups below.
        std::optional<ReadTransaction> read;
        if (!m_teiln->database().isServer())
            read.emplace(m_teiln->database());
        if (!m_teiln->locate(IdNrF, m_times.TeilnIdNr))
            return r;
        const int stage = Settings.stage;
        r.IdNr = m_times.TeilnIdNr;
        r.StartNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("StartNr")));
        r.SIKartenNr = FieldAsInt(m_teiln->fieldByName(stageField("SIKartenNr", stage)));
        r.KatNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("KatNr")));
        r.Name = GetPersonName(*m_teiln, Settings.nameLayout, QString());
        const int clubNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("ClubNr")));
        r.ClubName = ClubNameByNr(clubNr, *m_club);
        // ClubNameByNr leaves the club table on the club it found.
        if (clubNr >= 0 && !m_club->isEmpty() && FieldAsInt(m_club->fieldByName(QStringLiteral("ClubNr"))) == clubNr)
            r.ClubNat = m_club->fieldByName(QStringLiteral("Nat")).asString();
        r.Jgg = FieldAsInt(m_teiln->fieldByName(QStringLiteral("Jgg")));
        r.Text1 = m_teiln->fieldByName(QStringLiteral("Text1")).asString();
        r.Text2 = m_teiln->fieldByName(QStringLiteral("Text2")).asString();
        r.Text3 = m_teiln->fieldByName(QStringLiteral("Text3")).asString();
        r.Num1 = FieldAsInt(m_teiln->fieldByName(QStringLiteral("Num1")));
        r.Num2 = FieldAsInt(m_teiln->fieldByName(QStringLiteral("Num2")));
        r.Num3 = FieldAsInt(m_teiln->fieldByName(QStringLiteral("Num3")));
        r.KatKurz = KatKurzByNr(r.KatNr, *m_kat);
        r.KatLang = KatLangByNr(r.KatNr, *m_kat);
        const Field &rented = m_teiln->fieldByName(QStringLiteral("MietSIKarte"));
        r.Rented = !rented.isNull() && rented.asBoolean();
        r.Start = m_times.Start;
        r.Finish = m_times.Finish;
        r.Missing = m_times.MissingFlag;
        r.MissingText = m_times.MissingText;
        r.HasControls = !m_times.Controls.empty();
        r.FinishBeforeStartTurn = m_finishBeforeStartTurn;
        r.ReplacedFinish = m_replacedFinish;
        r.FinishReplacedByCard = m_replacedByCard;
        const TWKZeit replaced = IsWKZeit(m_replacedFinish) ? m_replacedFinish : m_replacedByCard;
        if (IsWKZeit(replaced) && r.StartNr > 0) {
            // Whether the finish clock's journal holds the time for him.
            Table log(m_wkFolder, QStringLiteral("FinishLog"));
            log.open();
            r.ReplacedOnFinishClock = log.locate(QStringList{QStringLiteral("StartNr"), QStringLiteral("Zeit")},
                                                 {r.StartNr, replaced});
        }
        if (r.SIKartenNr > 0 && ArchivePending()) {
            r.LostUnchecked = true;
        } else if (m_siLost && r.SIKartenNr > 0) {
            try {
                m_siLost->refresh();
                if (m_siLost->locate(QStringLiteral("SIKartenNr"), r.SIKartenNr)) {
                    r.Lost = true;
                    const QDateTime date = m_siLost->fieldByName(QStringLiteral("Datum")).asDateTime();
                    r.LostDate = date.isValid() ? date.date() : QDate();
                    r.LostText = m_siLost->fieldByName(QStringLiteral("Text")).asString();
                }
            } catch (const std::exception &) {
                r.LostUnchecked = true; // the archive did not answer in time
            }
        }
    } catch (const std::exception &) {
        // The card is stored; a log line that cannot be filled stays short.
    }
    return r;
}

// ---------------------------------------------------------------------------
// Batches: a station's memory and card log files

namespace {

const QString BadCardText = QStringLiteral("Fehlerhafte SI-Karte");

// Every card of a batch in batch mode, whatever the entry was made for.
struct BatchMode
{
    explicit BatchMode(TCardEntry &e) : entry(e), before(e.Settings.mode) { e.Settings.mode = TCardEntryMode::Batch; }
    ~BatchMode() { entry.Settings.mode = before; }
    TCardEntry &entry;
    TCardEntryMode before;
};

void takeResult(TCardBatchLine &line, const TCardEntryResult &result)
{
    switch (result.outcome) {
    case TCardOutcome::Stored:
        line.ok = true;
        line.owner = result.read;
        if (result.readTime > 0)
            line.readTime = result.readTime;
        // A card read before replaces the one stored, on a reserve place too:
        // only a new reserve place is "eingefügt".
        line.text = result.alreadyRead                                 ? QStringLiteral("überschrieben")
                    : result.read.KatNr == ReservePlace::KatNr ? QStringLiteral("eingefügt in Reserveplatz")
                                                                      : QStringLiteral("neu eingetragen");
        break;
    case TCardOutcome::Dropped:
        line.text = QStringLiteral("!!! Eigentümer nicht gefunden");
        break;
    case TCardOutcome::Repeated: // not in batch mode
    case TCardOutcome::BadCard:
    case TCardOutcome::Failed:
        line.text = BadCardText;
        break;
    }
}

} // namespace

TCardBatchBlock EnterStationCards(TCardEntry &entry, const TStationCards &station, const QDateTime &now)
{
    const BatchMode batch(entry);
    TCardBatchBlock block;
    block.station = true;
    block.header = now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral("  ")
                   + MLTranslate(QStringLiteral("SI-Station")) + QLatin1Char(' ') + station.BoardNumber
                   + QStringLiteral("  ") + station.ModeText + QLatin1Char(' ') + station.CodeNumber;
    for (const TControlCard &card : station.Cards) {
        TCardBatchLine line;
        line.readTime = NowValue();
        line.cardNumber = card.CardNumber;
        line.startNumber = card.StartNumber;
        if (!CardReadOK(card) || card.CardNumber <= 0)
            line.text = BadCardText;
        else
            takeResult(line, entry.Enter(card));
        block.lines << line;
    }
    return block;
}

TLogEntryStatus EnterLogCards(TCardEntry &entry, const QString &file, TCardBatchBlock &block,
                              const std::function<void(int, int)> &progress)
{
    const BatchMode batch(entry);
    block = TCardBatchBlock{};
    block.header = MLTranslate(QStringLiteral("Datei")) + QStringLiteral(": ") + file;
    if (!IsSILogCurrent(file))
        return TLogEntryStatus::OlderVersion;
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        return TLogEntryStatus::NotOpened;
    const TCardEntrySettings &s = entry.Settings;
    TTxtSITeilnSatz record(-1, s.timeFormat, s.zeroDate, s.zeroTime, s.clockTime, s.card);
    const int records = int(log.size() / SILogRecordSize);
    for (int n = 0; n < records; ++n) {
        if (progress)
            progress(n, records);
        record.RecNr = n;
        ReadSILogRecord(record, log);
        TCardBatchLine line;
        line.readTime = record.ReadTime;
        line.cardNumber = record.CardNumber;
        line.startNumber = record.StartNumber;
        // -5: the record could not be read; it belongs to nobody.
        if (record.CardNumber <= 0)
            line.text = BadCardText;
        else
            takeResult(line, entry.EnterLogRecord(record));
        block.lines << line;
    }
    if (progress)
        progress(records, records);
    return TLogEntryStatus::Entered;
}
