/*
 * Keeps one participant's punches against the slots of their course. Controls holds each slot's
 * part, position, code, time and leg time, and Extras holds the punches no slot took, sorted by
 * time. Card punches enter Extras through LoadCardPunches or MergeCardPunches, and AssignPunches
 * moves those it can into slots. MakeRelative turns times into times since Start and fills leg and
 * part times. CollectMissing and PairsToSave then read the result, and Reset clears it for the
 * next participant.
 */
#include "core/TeilnZeitSatz.h"

#include "core/SICardPunches.h"

#include <algorithm>
#include <stdexcept>

void TTeilnZeitList::AddZeit(qint32 code, TWKZeit time)
{
    // upper_bound puts a new pair after those with the same time, so Extras stays sorted and equal
    // times keep their arrival order.
    const auto at = std::upper_bound(begin(), end(), time,
                                     [](TWKZeit t, const TTeilnZeit &item) { return t < item.Zeit; });
    insert(at, TTeilnZeit{code, time});
}

TTeilnZeitSatz::TTeilnZeitSatz(qint32 teilnIdNr) { Reset(teilnIdNr); }

void TTeilnZeitSatz::Reset(qint32 id)
{
    // An id of 0 or below keeps the current TeilnIdNr.
    if (id > 0)
        TeilnIdNr = id;
    PartCount = 0;
    PartTime.fill(WKZeitNone);
    PartEnd.fill(WKZeitNone);
    MissingFlag = false;
    MissingText.clear();
    HasPunches = false;
    Start = WKZeitNone;
    Finish = WKZeitNone;
    Controls.clear();
    Extras.clear();
}

void TTeilnZeitSatz::SetStartFinish(TWKZeit start, TWKZeit finish)
{
    Start = start;
    Finish = finish;
    // Without a finish, the last control's time stands in (it may itself be WKZeitNone), else the
    // latest extra.
    if (Finish >= WKZeitNone) {
        if (!Controls.empty())
            Finish = Controls.back().Zeit;
        else if (!Extras.empty())
            Finish = Extras.back().Zeit;
    }
}

TWKZeit TTeilnZeitSatz::TimeAt(qint32 part, qint32 position) const
{
    for (const TBahnZeit &c : Controls)
        if (c.TbNr == part && c.PNr == position)
            return c.Zeit;
    return WKZeitNone;
}

void TTeilnZeitSatz::LastControl(qint32 &part, qint32 &position, qint32 &code) const
{
    if (Controls.empty())
        throw std::out_of_range("course without controls");
    const TBahnZeit &c = Controls.back();
    part = c.TbNr;
    position = c.PNr;
    code = c.CodeNr;
}

TWKZeit TTeilnZeitSatz::RelTime(TWKZeit t) const
{
    // Times at or above WKZeitNone are markers and pass unchanged.
    if (t >= WKZeitNone)
        return t;
    return SubWKZeit(t, Start);
}

void TTeilnZeitSatz::MakeRelativeTimes()
{
    for (TBahnZeit &c : Controls) {
        c.Zeit = RelTime(c.Zeit);
        if (c.Zeit == WKZeitNone)
            c.Zeit = WKZeitNoPunch;
    }
    for (TTeilnZeit &e : Extras)
        e.Zeit = RelTime(e.Zeit);
    Finish = RelTime(Finish);
    // Start is zeroed only after every time was shifted, as RelTime subtracts it.
    Start = 0;
}

void TTeilnZeitSatz::ComputeLegTimes()
{
    auto noneBelowOne = [](TWKZeit t) { return t < 1 ? WKZeitNone : t; };
    // A course has at most ten parts; further parts get no part time.
    auto partSlot = [](int i) { return i >= 1 && i <= MaxParts; };

    // p is where the next leg is measured from, b is where the current part began (0, the start,
    // for the first), i is the part's slot counted from 1, and c is its TbNr.
    TWKZeit p = 0, b = 0;
    int i = 0;
    qint32 c = 0;
    for (size_t k = 0; k < Controls.size(); ++k) {
        TBahnZeit &ctl = Controls[k];
        const TWKZeit t = ctl.Zeit;
        TWKZeit leg = SubWKZeit(t, p);
        if (leg < 1 || leg > WKZeitMax)
            leg = WKZeitNone;
        ctl.LegZeit = leg;
        // On a new part, the previous part closes at the control before this one, and the next
        // part counts from there.
        if (ctl.TbNr != c) {
            if (c > 0 && k > 0) {
                const TWKZeit prev = Controls[k - 1].Zeit;
                if (partSlot(i)) {
                    PartEnd[size_t(i)] = noneBelowOne(prev);
                    PartTime[size_t(i)] = noneBelowOne(SubWKZeit(prev, b));
                }
                p = prev;
                b = prev;
            }
            ++i;
            c = ctl.TbNr;
        }
        // The last control closes the last part. Example: part 1 at 100 and 300 and part 2 at 450
        // and 600 give part ends 300 and 600, and part times 300 and 300.
        if (k + 1 == Controls.size() && partSlot(i)) {
            PartEnd[size_t(i)] = t;
            PartTime[size_t(i)] = noneBelowOne(SubWKZeit(t, b));
        }
        // p moves only on times up to WKZeitMax, so the leg after an unpunched control is measured
        // from the last punched one.
        if (t <= WKZeitMax)
            p = t;
    }
}

void TTeilnZeitSatz::MakeRelative()
{
    // Leg and part times need the relative times.
    MakeRelativeTimes();
    ComputeLegTimes();
}

void TTeilnZeitSatz::CollectMissing()
{
    MissingFlag = false;
    MissingText.clear();
    for (const TBahnZeit &c : Controls) {
        // Each control beyond WKZeitMax adds its code: codes 31 and 45 give "31, 45".
        if (c.Zeit > WKZeitMax) {
            MissingFlag = true;
            MissingText += QStringLiteral(", ") + QString::number(c.CodeNr);
        }
    }
    if (MissingText.startsWith(QStringLiteral(", ")))
        MissingText.remove(0, 2);
}

int TTeilnZeitSatz::AssignPunch(qint32 code, TWKZeit time, bool keepExtra, TWKZeit &previousTime, qint32 &position,
                                qint32 &part)
{
    previousTime = WKZeitNone;
    position = -1;
    part = -1;
    int result = -1;
    // Codes may repeat on a course, so the first slot with this code that is empty or already
    // holds this time takes the punch and returns 0. If every such slot holds another time the
    // result is -5, with no such slot it is -1, and the out values show the last matching slot.
    for (TBahnZeit &c : Controls) {
        if (c.CodeNr != code)
            continue;
        part = c.TbNr;
        position = c.PNr;
        previousTime = c.Zeit;
        if (c.Zeit == WKZeitNone || c.Zeit == time) {
            c.Zeit = time;
            return 0;
        }
        result = -5;
    }
    if (keepExtra)
        Extras.AddZeit(code, time);
    return result;
}

int TTeilnZeitSatz::RemoveLastPunch(qint32 code, qint32 &part, TWKZeit &time, qint32 &position)
{
    part = -1;
    position = -1;
    time = WKZeitNone;
    // The latest matching extra is removed first; having no slot, it leaves part and position at
    // -1.
    for (int k = int(Extras.size()) - 1; k >= 0; --k) {
        if (Extras[size_t(k)].CodeNr == code) {
            time = Extras[size_t(k)].Zeit;
            Extras.erase(Extras.begin() + k);
            return 0;
        }
    }
    int result = -1;
    // Next, the last punched slot with the code is emptied. -5 means the code's slots are all
    // unpunched, and -1 means the course lacks the code.
    for (int k = int(Controls.size()) - 1; k >= 0; --k) {
        TBahnZeit &c = Controls[size_t(k)];
        if (c.CodeNr != code)
            continue;
        if (c.Zeit != WKZeitNone) {
            part = c.TbNr;
            position = c.PNr;
            time = c.Zeit;
            c.Zeit = WKZeitNone;
            return 0;
        }
        // Walking backwards, the last one seen is the first in course order.
        part = c.TbNr;
        position = c.PNr;
        result = -5;
    }
    return result;
}

int TTeilnZeitSatz::RemovePunch(qint32 code, qint32 &part, TWKZeit time, qint32 &position)
{
    part = -1;
    position = -1;
    for (int k = int(Extras.size()) - 1; k >= 0; --k) {
        if (Extras[size_t(k)].CodeNr == code && Extras[size_t(k)].Zeit == time) {
            Extras.erase(Extras.begin() + k);
            return 0;
        }
    }
    for (int k = int(Controls.size()) - 1; k >= 0; --k) {
        TBahnZeit &c = Controls[size_t(k)];
        if (c.CodeNr == code && c.Zeit == time) {
            c.Zeit = WKZeitNone;
            part = c.TbNr;
            position = c.PNr;
            return 0;
        }
    }
    return -1;
}

void TTeilnZeitSatz::AssignPunches()
{
    TTeilnZeitList remaining;
    for (const TTeilnZeit &e : Extras) {
        TWKZeit previous;
        qint32 position, part;
        // keepExtra is false because Extras is being iterated; unplaced pairs gather in remaining
        // and replace Extras afterwards.
        if (AssignPunch(e.CodeNr, e.Zeit, false, previous, position, part) != 0)
            remaining.push_back(e);
    }
    Extras = std::move(remaining);
}

void TTeilnZeitSatz::AppendExtraPunches()
{
    for (const TTeilnZeit &e : Extras)
        Controls.AddExtra(e.CodeNr, e.Zeit);
}

namespace {
template <typename Pred> void addCardPunches(TTeilnZeitList &extras, const TSICardRecordBase &card, Pred take)
{
    // At most MaxPairs card punches are read, and take filters them by code.
    const int n = std::min(card.Punches.Count(), TTeilnZeitSatz::MaxPairs);
    for (int i = 0; i < n; ++i)
        if (take(card.Punches[i].Code))
            extras.AddZeit(card.Punches[i].Code, card.Punches[i].Time);
}
} // namespace

bool TTeilnZeitSatz::LoadCardPunches(const TSICardRecordBase &card)
{
    Extras.clear();
    addCardPunches(Extras, card, [](qint32) { return true; });
    HasPunches = !Extras.empty();
    return true;
}

void TTeilnZeitSatz::MergeCardPunches(const TSICardRecordBase &card, bool readSplitTimes, bool readFinishTime,
                                      bool cardFinish)
{
    if (readSplitTimes && readFinishTime) {
        LoadCardPunches(card);
        if (cardFinish)
            AddCardFinish(card);
        return;
    }
    if (!readSplitTimes && !readFinishTime)
        return;
    // lastCode splits the card: it is the last control's code, or FinishCode for finish times
    // without a course. Split times with an empty course make LastControl throw std::out_of_range.
    qint32 lastCode = FinishCode;
    // Without a course only the finish can still be told apart: it is the
    // finish point's code. Split times alone need the course.
    if (readSplitTimes || !Controls.empty()) {
        qint32 part, position;
        LastControl(part, position, lastCode);
    }
    // The finish flag takes the last control's punches from the card, the split flag all others.
    auto fromCard = [&](qint32 code) { return readFinishTime ? code == lastCode : code != lastCode; };
    // Example: with the finish flag only and a last control coded 100, the extras with code 100
    // are replaced by the card's punches with code 100, and all others stay.
    std::erase_if(Extras, [&](const TTeilnZeit &e) { return fromCard(e.CodeNr); });
    addCardPunches(Extras, card, fromCard);
    if (readFinishTime && cardFinish)
        AddCardFinish(card);
}

void TTeilnZeitSatz::AddCardFinish(const TSICardRecordBase &card)
{
    const TWKZeit finish = card.FinishPunchTime();
    if (!IsWKZeit(finish))
        return;
    // The finish is stored under the last control's code, or FinishCode without a course.
    const qint32 code = Controls.empty() ? FinishCode : Controls.back().CodeNr;
    const int n = std::min(card.Punches.Count(), MaxPairs);
    for (int i = 0; i < n; ++i)
        if (card.Punches[i].Code == code)
            return; // the station at the finish punched as a control: its punch is the finish
    Extras.AddZeit(code, finish);
    HasPunches = true;
}

std::vector<TTeilnZeit> TTeilnZeitSatz::PairsToSave() const
{
    std::vector<TTeilnZeit> pairs;
    // Slots come first in course order, then extras, with only times below WKZeitNone and at most
    // MaxPairs pairs.
    for (const TBahnZeit &c : Controls)
        if (c.Zeit < WKZeitNone && pairs.size() < size_t(MaxPairs))
            pairs.push_back({c.CodeNr, c.Zeit});
    for (const TTeilnZeit &e : Extras)
        if (e.Zeit < WKZeitNone && pairs.size() < size_t(MaxPairs))
            pairs.push_back(e);
    return pairs;
}
