/*
 * Lets a volunteer enter or delete a control or finish time by start number and code number. The
 * constructor opens the competition's seven tables once. RunnerOf previews who a start number is;
 * SaveEntry checks the input, asks about implausible times, finds the participant's course and
 * then calls store. store writes the punch and the resulting finish in one transaction on the
 * participants. LogRows and ResultText turn the result into log rows, and a time of WKZeitNone
 * means removing that code's last punch.
 */
#include "finish/ManualTimeEntry.h"

#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/ZielQuelle.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Sound.h"
#include "platform/Table.h"

#include <algorithm>

namespace {

// The beep every refusal and every entry that needs a look makes.
constexpr unsigned EntryBeep = 1000;

// An open that fails throws, and the constructor passes it on.
std::unique_ptr<Table> openTable(const QString &folder, const char *name, const char *index = nullptr)
{
    auto t = std::make_unique<Table>(folder, QLatin1String(name));
    if (index)
        t->setIndexName(QLatin1String(index));
    t->open();
    return t;
}

// Anything that is not an integer gives -1, which callers treat as unknown; "0" gives 0.
int numberOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

} // namespace

// With weekdays there is no limit (WKZeitMax); otherwise 24 hours when sc5Use12H is set, else 12.
TWKZeit CompetitionSpan(bool sc5Use12H, bool sc6UseWeekday)
{
    if (sc6UseWeekday)
        return WKZeitMax;
    return sc5Use12H ? 24 * WKZeitHour : 12 * WKZeitHour;
}

QString TimeOutsideCompetitionQuestion(TWKZeit time, TWKZeit start, TWKZeit span, const TManualLogFormat &format)
{
    // A time or start above WKZeitMax raises no question.
    if (time > WKZeitMax || start > WKZeitMax)
        return QString();
    const QString timeText = WKZeitToClockOrStr(time, format.timeFormat, format.clockTime, format.zeroTime);
    QString what;
    if (time < 0) {
        what = MLTranslate(QStringLiteral("Die Zeit %1 liegt vor der Nullzeit des Wettkampfs.")).arg(timeText);
    } else if (span < WKZeitMax && time - start > span) {
        what = MLTranslate(QStringLiteral("Die Zeit %1 ergibt eine Laufzeit von %2, länger als die %3 Stunden, "
                                          "die der Wettkampf dauert (SPORTident-Einstellungen)."))
                   .arg(timeText, ResultToStr(SubWKZeit(time, start), 0, format.timeFormat))
                   .arg(span / WKZeitHour);
    } else {
        return QString();
    }
    return what + QStringLiteral("\\\\n") + MLTranslate(QStringLiteral("Ist eine Ziffer zu wenig getippt? Trotzdem speichern?"));
}

// Stages below 1 become 1, since stageField builds field names from it.
TManualTimeEntry::TManualTimeEntry(const QString &wkFolder, int stage) : m_stage(stage < 1 ? 1 : stage)
{
    m_teiln = openTable(wkFolder, "Teiln");
    m_kat = openTable(wkFolder, "Kat");
    m_club = openTable(wkFolder, "Club");
    m_bahnen = openTable(wkFolder, "Bahnen");
    m_bahnTeil = openTable(wkFolder, "BahnTeil", "TbNr");
    m_bahnPosten = openTable(wkFolder, "BahnPosten", "PNr");
    m_teilnZeit = openTable(wkFolder, "TeilnZeit");
}

TManualTimeEntry::~TManualTimeEntry() = default;

// "Ziel" with stage 2 gives "Ziel2".
QString TManualTimeEntry::stageField(const char *base) const
{
    return QLatin1String(base) + QString::number(m_stage);
}

// Beeps and shows the error; the result carries only the field to focus.
TManualEntryResult TManualTimeEntry::refuse(const QString &text, const char *focus)
{
    MessageBeep(EntryBeep);
    ShowError(text);
    TManualEntryResult r;
    r.focus = QLatin1String(focus);
    return r;
}

// An empty entry gives an empty text rather than nullopt, so the caller can clear the display. An
// unknown number shows the error and gives nullopt.
std::optional<QString> TManualTimeEntry::RunnerOf(const QString &startNrText, int nameLayout)
{
    if (startNrText.trimmed().isEmpty())
        return QString();
    // Refreshed so that participants added at other workstations are found.
    m_teiln->refresh();
    const int startNr = numberOf(startNrText);
    if (startNr < 0 || !m_teiln->locate(QStringLiteral("StartNr"), startNr)) {
        refuse(QStringLiteral("Startnummer unbekannt"), "fld_StartNr");
        return std::nullopt;
    }
    m_club->refresh();
    const QString club = ClubNameByNr(FieldAsInt(m_teiln->fieldByName(QStringLiteral("ClubNr"))), *m_club);
    const QString name = GetPersonName(*m_teiln, nameLayout, QString());
    // The name alone without a club, else for example "Name, Club".
    return club.isEmpty() ? name : name + QStringLiteral(", ") + club;
}

TManualEntryResult TManualTimeEntry::SaveEntry(const QString &startNrText, const QString &codeText, TWKZeit time)
{
    // Blank fields are reported as incomplete, not as unknown.
    if (startNrText.trimmed().isEmpty()) {
        MessageBeep(EntryBeep);
        ShowIncomplete(QStringLiteral("Startnummer"));
        return TManualEntryResult{ManualResult::Refused, QStringLiteral("fld_StartNr")};
    }
    if (codeText.trimmed().isEmpty()) {
        MessageBeep(EntryBeep);
        ShowIncomplete(QStringLiteral("Codenr."));
        return TManualEntryResult{ManualResult::Refused, QStringLiteral("fld_CodeNr")};
    }
    // Every table is refreshed to see what other workstations wrote since the last entry.
    for (Table *t : {m_teiln.get(), m_kat.get(), m_club.get(), m_bahnen.get(), m_bahnTeil.get(), m_bahnPosten.get(),
                     m_teilnZeit.get()})
        t->refresh();
    const int startNr = numberOf(startNrText);
    if (startNr < 0 || !m_teiln->locate(QStringLiteral("StartNr"), startNr))
        return refuse(QStringLiteral("Startnummer unbekannt"), "fld_StartNr");
    const int code = numberOf(codeText);
    if (code < 0)
        return refuse(QStringLiteral("Code-Nr. unbekannt"), "fld_CodeNr");

    TManualEntryResult r;
    r.startNr = startNr;
    r.codeNr = code;
    r.time = time;
    r.idNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("IdNr")));
    bool mass = false;
    r.start = GetStartTime(*m_teiln, *m_bahnen, mass, m_stage, *m_kat);
    // A runner without start (no time) starts later than any time.
    if (time < WKZeitMax && (r.start >= WKZeitNone || time <= r.start))
        return refuse(QStringLiteral("Zeit früher als Startzeit"), "fld_Ziel");
    // A slip of the keypad (a digit short) gives a time the next morning: it
    // would be stored and block the right time typed after it.
    if (const QString question = TimeOutsideCompetitionQuestion(time, r.start, Span, Format); !question.isEmpty()) {
        MessageBeep(EntryBeep);
        // Declining returns a result with only the focus set, after the beep.
        if (!AskYesNoDefaultNo(MLTranslate(QStringLiteral("Zeiten eingeben")), question)) {
            TManualEntryResult refused;
            refused.focus = QStringLiteral("fld_Ziel");
            return refused;
        }
    }
    // courseNr is set only when the category exists and names a course above 0 that Bahnen holds.
    if (m_kat->locate(QStringLiteral("KatNr"), FieldAsInt(m_teiln->fieldByName(QStringLiteral("KatNr"))))) {
        const int course = FieldAsInt(m_kat->fieldByName(stageField("BahnNr")));
        if (course > 0 && m_bahnen->locate(QStringLiteral("BahnNr"), course))
            r.courseNr = course;
    }
    // Load also rejects a course whose definition it cannot read; the refusal names the category's
    // short name.
    if (r.courseNr <= 0
        || !m_times.Load(r.idNr, *m_teilnZeit, *m_bahnPosten, *m_bahnTeil, *m_bahnen, r.courseNr)) {
        r.courseNr = -1;
        // Said with the way to a course: the volunteer at the finish seldom
        // made the categories.
        const QString kat = KatKurzByNr(FieldAsInt(m_teiln->fieldByName(QStringLiteral("KatNr"))), *m_kat);
        return refuse(MLTranslate(QStringLiteral("Keine Strecke definiert")) + QStringLiteral("\\\\n\\\\n")
                          + MLTranslate(QStringLiteral("Legen Sie die Strecke unter „Einstellungen / Strecken“ an und "
                                                       "ordnen Sie sie dort mit „Kategorien“ der Kategorie %1 zu."))
                                .arg(kat),
                      "fld_StartNr");
    }

    // A failed write is shown with its reason capitalised and then rethrown, so the caller still
    // sees the exception.
    try {
        store(r);
    } catch (const std::exception &e) {
        QString reason = WriteFailureReason(e);
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        ShowError(MLTranslate(QStringLiteral("Die Zeit wurde nicht gespeichert.")) + QLatin1Char(' ') + reason);
        throw;
    }
    return r;
}

void TManualTimeEntry::store(TManualEntryResult &r)
{
    // Everything up to commit is one transaction on the participants.
    Transaction transaction(*m_teiln);
    // The punches as they are now, under the write lock: a time another
    // workstation stored since the check stays.
    if (!m_times.Load(r.idNr, *m_teilnZeit, *m_bahnPosten, *m_bahnTeil, *m_bahnen, r.courseNr))
        throw DatabaseError(QStringLiteral("Datenbank inkonsistent"), m_bahnen->tableName());
    // A participant deleted since the checks is reported as a changed record.
    if (!m_teiln->locate(QStringLiteral("IdNr"), r.idNr))
        throw EngineError(EngineCode::RecordChanged, m_teiln->tableName(), QStringLiteral("participant gone"));
    // The finish is cleared so that it is worked out from the punches.
    m_times.SetStartFinish(r.start, WKZeitNone);
    qint32 part = -1, position = -1;
    if (r.time == WKZeitNone) {
        TWKZeit removed = WKZeitNone;
        // Checked before the removal, because removing changes Extras.
        const bool hadExtra = std::any_of(m_times.Extras.begin(), m_times.Extras.end(),
                                          [&](const TTeilnZeit &e) { return e.CodeNr == r.codeNr; });
        const int rc = m_times.RemoveLastPunch(r.codeNr, part, removed, position);
        r.oldTime = removed;
        // A return of 0 means something was removed, -5 that no time of this code is left,
        // anything else that the code is unknown.
        if (rc == 0)
            r.resultCode = hadExtra ? ManualResult::RemovedExtra : ManualResult::RemovedControl;
        else
            r.resultCode = rc == -5 ? ManualResult::NoTimeLeft : ManualResult::NoSuchCode;
    } else {
        TWKZeit previous = WKZeitNone;
        // A return of 0 means placed, -5 that every position for the code already holds a time,
        // anything else that the code is not on the course.
        const int rc = m_times.AssignPunch(r.codeNr, r.time, true, previous, position, part);
        r.oldTime = previous;
        r.resultCode = rc == 0 ? ManualResult::Placed : rc == -5 ? ManualResult::AllTaken : ManualResult::NotOnCourse;
    }
    r.part = part;
    r.position = position;
    // The punches are saved before the finish is derived from them.
    m_times.Save(*m_teilnZeit);

    m_times.SetStartFinish(r.start, WKZeitNone);
    const Field &ziel = m_teiln->fieldByName(stageField("Ziel"));
    const Field &quelle = m_teiln->fieldByName(stageField("ZielQuelle"));
    // A null finish reads as WKZeitNone in the comparison below, and a null source as Unbekannt.
    const std::optional<TWKZeit> stored = ziel.isNull() ? std::nullopt : std::optional<TWKZeit>(ziel.asInteger());
    const int storedSource = quelle.isNull() ? ZielQuelle::Unbekannt : quelle.asInteger();
    // Start, finish and run time only change with the last control; a
    // finish the punches did not give (an imported one) stays while they
    // give none.
    const ZielQuelle::Kept kept = ZielQuelle::FinishOfPunches(m_times, stored, storedSource);
    // The participant is written only when the finish or its source changed.
    if (kept.finish != stored.value_or(WKZeitNone) || kept.source != storedSource) {
        try {
            m_teiln->edit();
            m_teiln->setValue(stageField("Start"), r.start);
            m_teiln->setValue(stageField("Ziel"), kept.finish);
            m_teiln->setValue(stageField("ZielQuelle"), kept.source);
            // The run time is the kept finish minus the start.
            m_teiln->setValue(stageField("Zeit"), SubWKZeit(kept.finish, r.start));
            m_teiln->post();
        } catch (...) {
            // An open edit is cancelled, and the rethrow leaves the transaction uncommitted.
            if (m_teiln->state() != TableState::Browse)
                m_teiln->cancel();
            throw;
        }
    }
    transaction.commit();
}

QString TManualTimeEntry::ResultText(int resultCode)
{
    // Not-on-course and no-such-code share one message; codes without a message give an empty
    // text.
    switch (resultCode) {
    case ManualResult::NotOnCourse:
    case ManualResult::NoSuchCode:
        return QStringLiteral("*** Codenr ist nicht in der Strecke enthalten, bitte Streckendefinition prüfen!");
    case ManualResult::AllTaken:
        return QStringLiteral("*** Teilnehmer hatte schon alle Zeiten von diesem Punkt. Bitte in Auswertung überprüfen!");
    case ManualResult::RemovedExtra:
        return QStringLiteral("*** Überzählige Zeit von diesem Punkt gelöscht");
    case ManualResult::NoTimeLeft:
        return QStringLiteral("*** Teilnehmer hat keine Zeit mehr von diesem Punkt");
    default:
        return {};
    }
}

// One row for the entry. A removal adds a row with the removed time, and any other result above
// Placed adds its message as a text row.
QList<TManualLogRow> TManualTimeEntry::LogRows(const TManualEntryResult &r, const TManualLogFormat &format)
{
    QList<TManualLogRow> rows;
    const auto timeText = [&](TWKZeit t) {
        return WKZeitToClockOrStr(t, format.timeFormat, format.clockTime, format.zeroTime);
    };
    const auto runText = [&](TWKZeit t) { return ResultToStr(SubWKZeit(t, r.start), 0, format.timeFormat); };
    TManualLogRow row;
    row.cells[5] = r.startNr > 0 ? QString::number(r.startNr) : QString();
    if (m_teiln->locate(QStringLiteral("IdNr"), r.idNr)) {
        row.cells[1] = GetPersonName(*m_teiln, format.nameLayout, QString());
        row.cells[2] = ClubNameByNr(FieldAsInt(m_teiln->fieldByName(QStringLiteral("ClubNr"))), *m_club);
        const int katNr = FieldAsInt(m_teiln->fieldByName(QStringLiteral("KatNr")));
        row.cells[15] = KatKurzByNr(katNr, *m_kat);
        row.cells[3] = KatLangByNr(katNr, *m_kat);
    }
    row.cells[4] = timeText(r.start);
    // For removals the log shows the removed time instead of the entered one.
    const bool removed = r.resultCode == ManualResult::RemovedControl || r.resultCode == ManualResult::RemovedExtra;
    const TWKZeit t = removed ? r.oldTime : r.time;
    row.cells[21] = timeText(t);
    row.cells[16] = runText(t);
    row.cells[72] = r.codeNr > 0 ? QString::number(r.codeNr) : QString();
    // store leaves part and position at -1 when nothing was placed or removed; then no course
    // section is logged.
    if (r.part > 0 && r.position > 0) {
        row.cells[136] = QString::number(r.part);
        row.cells[138] = QString::number(r.position);
        // Filters are cleared so that the locates see every course row.
        m_bahnTeil->clearFilter();
        m_bahnPosten->clearFilter();
        if (m_bahnTeil->locate({QStringLiteral("BahnNr"), QStringLiteral("TbNr")}, {r.courseNr, r.part}))
            row.cells[137] = m_bahnTeil->fieldByName(QStringLiteral("Bez")).asString();
        if (m_bahnPosten->locate({QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("PNr")},
                                 {r.courseNr, r.part, r.position}))
            row.cells[139] = m_bahnPosten->fieldByName(QStringLiteral("Bez")).asString();
    }
    rows << row;
    if (r.resultCode == ManualResult::RemovedControl) {
        TManualLogRow gone;
        gone.cells[1] = MLTranslate(QStringLiteral("*** Zeit gelöscht:"));
        gone.cells[21] = timeText(r.oldTime);
        gone.cells[16] = runText(r.oldTime);
        rows << gone;
    } else if (r.resultCode > ManualResult::Placed) {
        TManualLogRow text;
        text.text = QStringLiteral("        ") + MLTranslate(ResultText(r.resultCode));
        rows << text;
    }
    return rows;
}

// The last control in the PNr index order, or -1 when no control is defined; refreshed to see
// course changes.
int TManualTimeEntry::LastControlCode()
{
    m_bahnPosten->clearFilter();
    m_bahnPosten->refresh();
    if (m_bahnPosten->isEmpty())
        return -1;
    m_bahnPosten->last();
    return FieldAsInt(m_bahnPosten->fieldByName(QStringLiteral("CodeNr")));
}
