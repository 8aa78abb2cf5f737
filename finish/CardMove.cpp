/*
 * Moves a stored card record (SITeiln) from one participant to another, or away from one, and
 * rewrites the affected times and Teiln fields. The constructor opens the seven tables once.
 * Assign and Delete refresh them, ask every question first, and only then write inside one
 * Transaction on Teiln. toNewReserve rekeys a displaced card to a fresh reserve place,
 * storeCardFor rebuilds times from a card's punches, and deleteParticipant removes a reserve
 * place. On any exception, tables left out of Browse state are cancelled and the exception is
 * rethrown uncommitted.
 */
#include "finish/CardMove.h"

#include "core/MsgBox.h"
#include "core/PXWKZeiten.h"
#include "core/SIKartenDB.h"
#include "core/TableHelpers.h"
#include "core/ZielQuelle.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"

namespace {

const QString IdNrF = QStringLiteral("IdNr");
const QString MoveCaption = QStringLiteral("Chip verschieben");
const QString DeleteCaption = QStringLiteral("Chip löschen");
const QString ToReserveText = QStringLiteral("Dieser Teilnehmer hatte bereits einen anderen Chip.\\\\nDieser wird jetzt "
                                             "auf einen Reserveplatz gespeichert.");

// The index name is set before open() so the table opens ordered by it.
std::unique_ptr<Table> openTable(const QString &folder, const char *name, const char *index = nullptr)
{
    auto t = std::make_unique<Table>(folder, QLatin1String(name));
    if (index)
        t->setIndexName(QLatin1String(index));
    t->open();
    return t;
}

// A participant counts as a reserve place only by his category number, which is compared with
// ReservePlace::KatNr.
bool isReserve(const Table &teiln)
{
    return FieldAsInt(teiln.fieldByName(QStringLiteral("KatNr"))) == ReservePlace::KatNr;
}

} // namespace

// With null questions, m_questions points into this object, which works because copying is
// deleted.
TCardMove::TCardMove(const QString &wkFolder, const TCardEntrySettings &settings, TCardQuestions *questions)
    : Settings(settings), m_questions(questions ? questions : &m_messageQuestions)
{
    m_teiln = openTable(wkFolder, "Teiln");
    m_kat = openTable(wkFolder, "Kat");
    m_bahnen = openTable(wkFolder, "Bahnen");
    m_bahnTeil = openTable(wkFolder, "BahnTeil", "TbNr");
    m_bahnPosten = openTable(wkFolder, "BahnPosten", "PNr");
    m_teilnZeit = openTable(wkFolder, "TeilnZeit");
    m_siTeiln = openTable(wkFolder, "SITeiln");
}

TCardMove::~TCardMove() = default;

std::unique_ptr<TDBSITeilnSatz> TCardMove::newCard() const
{
    return std::make_unique<TDBSITeilnSatz>(-1, Settings.timeFormat, Settings.zeroDate, Settings.zeroTime,
                                            Settings.clockTime, Settings.CardSettings());
}

// Builds the stage-specific column name, e.g. base "Ziel" with Settings.stage 2 gives "Ziel2".
QString TCardMove::stageField(const char *base) const { return QLatin1String(base) + QString::number(Settings.stage); }

// Refreshed at the start of each public call so the locates below see the tables' current
// contents.
void TCardMove::refreshAll()
{
    for (Table *t : {m_teiln.get(), m_kat.get(), m_bahnen.get(), m_bahnTeil.get(), m_bahnPosten.get(),
                     m_teilnZeit.get(), m_siTeiln.get()})
        t->refresh();
}

// Returns -1 when the participant's category is not found, when the category has no positive
// course for this stage, or when that course is missing from Bahnen.
int TCardMove::courseOf(Table &teiln)
{
    if (!m_kat->locate(QStringLiteral("KatNr"), FieldAsInt(teiln.fieldByName(QStringLiteral("KatNr")))))
        return -1;
    const int course = FieldAsInt(m_kat->fieldByName(stageField("BahnNr")));
    return course > 0 && m_bahnen->locate(QStringLiteral("BahnNr"), course) ? course : -1;
}

// The card's start punch wins only when start times are read, the start is not a mass start and
// the punch is at most WKZeitMax; otherwise the computed start is used.
TWKZeit TCardMove::cardStart(Table &teiln, const TDBSITeilnSatz &card, bool &mass)
{
    mass = false;
    const TWKZeit start = GetStartTime(teiln, *m_bahnen, mass, Settings.stage, *m_kat);
    if (Settings.readStartTime && !mass && card.StartPunchTime() <= WKZeitMax)
        return card.StartPunchTime();
    return start;
}

void TCardMove::storeCardFor(qint32 idNr, TDBSITeilnSatz &card, bool writeCard)
{
    // The participant may have been deleted since the caller looked; that is reported as a changed
    // record.
    if (!m_teiln->locate(IdNrF, idNr))
        throw EngineError(EngineCode::RecordChanged, m_teiln->tableName(), QStringLiteral("participant gone"));
    bool mass = false;
    const TWKZeit start = cardStart(*m_teiln, card, mass);
    card.RecNr = idNr;
    card.SetStartFinish(start, WKZeitNone);
    const int course = courseOf(*m_teiln);
    TTeilnZeitSatz times(idNr);
    times.KeepCourseView = false;
    // Split and finish punches are told apart by the course's last control;
    // without a course (a reserve place) the card's punches are the times,
    // or they would be lost.
    const bool oneFlag = Settings.readSplitTimes != Settings.readFinishTime;
    // Example: readSplitTimes true and readFinishTime false give oneFlag true; with course -1 both
    // split and finish become true, and with course 5 only split does. With both flags false, both
    // stay false.
    const bool split = Settings.readSplitTimes || (oneFlag && course <= 0);
    const bool finish = Settings.readFinishTime || (oneFlag && course <= 0);
    if (!times.LoadWithCardUsing(idNr, card, *m_teilnZeit, *m_bahnPosten, *m_bahnTeil, *m_bahnen, course, split,
                                 finish, Settings.readFinishTime))
        times.Reset(idNr);
    times.SetStartFinish(start, WKZeitNone);
    times.CollectMissing();
    // toNewReserve passes false because it has already rewritten the card record under the
    // reserve's number.
    if (writeCard)
        card.WriteToTable(*m_siTeiln);
    times.Save(*m_teilnZeit);
    // Teiln is located again so that edit() works on idNr's record right before the write.
    if (!m_teiln->locate(IdNrF, idNr))
        throw EngineError(EngineCode::RecordChanged, m_teiln->tableName(), QStringLiteral("participant gone"));
    m_teiln->edit();
    m_teiln->setValue(stageField("SIKartenNr"), card.CardNumber);
    // Teiln's start is overwritten only when the start came from the card punch, under the same
    // conditions as in cardStart.
    if (Settings.readStartTime && !mass && times.Start < WKZeitNone)
        m_teiln->setValue(stageField("Start"), times.Start);
    m_teiln->setValue(stageField("NCKen"), 0);
    m_teiln->setValue(stageField("Ziel"), times.Finish);
    m_teiln->setValue(stageField("ZielQuelle"), ZielQuelle::Stempel);
    m_teiln->setValue(stageField("Zeit"), SubWKZeit(times.Finish, times.Start));
    m_teiln->post();
}

// A makeReservePlace that is unset or returns a number ≤ 0 is treated as an inconsistent database.
void TCardMove::toNewReserve(qint32 owner, TCardMoveResult &result)
{
    // The move's transaction is open: the place goes again with a failed move.
    const int reserve = Settings.makeReservePlace ? Settings.makeReservePlace(*m_teiln) : -1;
    if (reserve <= 0)
        throw DatabaseError(QStringLiteral("Datenbank inkonsistent"), m_teiln->tableName());
    if (!m_siTeiln->locate(IdNrF, owner))
        throw EngineError(EngineCode::RecordChanged, m_siTeiln->tableName(), QStringLiteral("card gone"));
    m_siTeiln->edit();
    // The card record is rekeyed to the reserve's IdNr rather than copied, and is then reloaded
    // under the new RecNr after the refresh.
    m_siTeiln->setValue(IdNrF, reserve);
    m_siTeiln->post();
    m_siTeiln->refresh();
    std::unique_ptr<TDBSITeilnSatz> card = newCard();
    card->RecNr = reserve;
    if (!card->LoadFromTable(*m_siTeiln))
        throw EngineError(EngineCode::RecordChanged, m_siTeiln->tableName(), QStringLiteral("card gone"));
    // The card record itself only changed hands; its times go to the reserve place.
    storeCardFor(reserve, *card, false);
    result.reserve = reserve;
}

// Each of the three records is deleted only if it is found; missing ones are skipped without
// error.
void TCardMove::deleteParticipant(qint32 idNr)
{
    if (m_siTeiln->locate(IdNrF, idNr))
        m_siTeiln->deleteRecord();
    if (m_teilnZeit->locate(QStringLiteral("TeilnIdNr"), idNr))
        m_teilnZeit->deleteRecord();
    if (m_teiln->locate(IdNrF, idNr))
        m_teiln->deleteRecord();
}

TCardMoveResult TCardMove::Assign(qint32 cardOwner, qint32 target)
{
    TCardMoveResult result;
    refreshAll();
    std::unique_ptr<TDBSITeilnSatz> card = newCard();
    card->RecNr = cardOwner;
    // Returns with NoCard when the owner number is not positive, the target is missing or no card
    // is stored for the owner.
    if (cardOwner <= 0 || !m_teiln->locate(IdNrF, target) || !card->LoadFromTable(*m_siTeiln))
        return result;
    const bool same = cardOwner == target;
    // A card given back to its own owner may stay on a reserve place; this path only recomputes
    // his times.
    if (!same && isReserve(*m_teiln)) {
        ShowError(QStringLiteral("Ein Chip kann nicht auf einen Reserveplatz verschoben werden."));
        result.outcome = TCardMoveOutcome::Refused;
        return result;
    }
    // The question is asked before the transaction opens, so answering "no" writes nothing.
    const bool hadOther = !same && SICardAlreadyRead(target, *m_siTeiln);
    if (hadOther && !m_questions->YesNo(MoveCaption, ToReserveText)) {
        result.outcome = TCardMoveOutcome::Kept;
        return result;
    }
    try {
        Transaction transaction(*m_teiln);
        // The target's own card must be moved away before his record gets the new card.
        if (hadOther)
            toNewReserve(target, result);
        storeCardFor(target, *card, true);
        // The old owner is looked up only after the store; a reserve place is removed, while a
        // real participant keeps the card as well.
        if (!same && m_teiln->locate(IdNrF, cardOwner)) {
            if (isReserve(*m_teiln)) {
                deleteParticipant(cardOwner);
                result.reserveDeleted = true;
            } else {
                result.twoOwners = true;
            }
        }
        transaction.commit();
    } catch (...) {
        // Only the three tables written here are cancelled; the transaction object leaves scope
        // without commit().
        for (Table *t : {m_teiln.get(), m_teilnZeit.get(), m_siTeiln.get()})
            if (t->state() != TableState::Browse)
                t->cancel();
        throw;
    }
    result.outcome = TCardMoveOutcome::Moved;
    // The message is shown only after the commit, so it never appears for a move that failed.
    if (result.twoOwners)
        ShowMessageBox(MoveCaption,
                       QStringLiteral("Dieser Chip ist jetzt mindestens zwei Teilnehmern zugeordnet.\\\\nBitte "
                                      "überprüfen!"));
    return result;
}

TCardMoveResult TCardMove::Delete(qint32 participant)
{
    TCardMoveResult result;
    refreshAll();
    // Returns with NoCard unless both the participant and his stored card exist.
    if (!m_teiln->locate(IdNrF, participant) || !m_siTeiln->locate(IdNrF, participant))
        return result;
    const bool reserve = isReserve(*m_teiln);
    if (!m_questions->YesNo(DeleteCaption,
                            reserve ? QStringLiteral("Der Reserveplatz wird gelöscht.") : ToReserveText)) {
        result.outcome = TCardMoveOutcome::Kept;
        return result;
    }
    try {
        Transaction transaction(*m_teiln);
        if (reserve) {
            deleteParticipant(participant);
            result.reserveDeleted = true;
        } else {
            if (!m_teiln->locate(IdNrF, participant))
                throw EngineError(EngineCode::RecordChanged, m_teiln->tableName(), QStringLiteral("participant gone"));
            m_teiln->edit();
            // The card number becomes -1 before the card record goes to the reserve place; the
            // participant's times stay.
            m_teiln->setValue(stageField("SIKartenNr"), -1);
            m_teiln->post();
            toNewReserve(participant, result);
        }
        transaction.commit();
    } catch (...) {
        for (Table *t : {m_teiln.get(), m_teilnZeit.get(), m_siTeiln.get()})
            if (t->state() != TableState::Browse)
                t->cancel();
        throw;
    }
    result.outcome = TCardMoveOutcome::Moved;
    return result;
}
