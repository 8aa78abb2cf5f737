/*
 * Turns decoded SportIdent cards into competition records and back. AssignCard copies a card into
 * a TSITeilnSatz and converts chip times into tenths since the zero time, using ZeroTime12 for
 * 12-hour card 5 clocks and ZeroWeekday plus ZeroTime for card 6 weekday clocks, both set by Init.
 * SetStartFinish must follow: it fixes StartRef, FinishRef and DayCount and then unwraps every
 * punch around them. ChipTimes and SetChipTimes convert times back to chip form and in again, and
 * the text helpers format codes and times for windows and the trace.
 */
#include "core/SIKarten.h"

#include "core/MLTranslator.h"
#include "core/WKCfg.h"
#include "platform/Clock.h"

#include <cmath>

namespace {

// Everything from WKZeitNone upwards, meaning none and the other markers, counts as no time.
bool hasTime(qint32 t) { return t < WKZeitNone; }

const QDate &dateBase()
{
    static const QDate base(1899, 12, 30);
    return base;
}

// Weekday in the numbering of the SportIdent weekday bits: 0 Sunday .. 6 Saturday.
// A missing date is day 0 of the date-time count, a Saturday.
int weekdayOf(const QDate &date)
{
    const QDate d = date.isValid() ? date : dateBase();
    // dayOfWeek gives 1 for Monday to 7 for Sunday, so % 7 turns Sunday into 0 and leaves Monday
    // to Saturday as 1 to 6.
    return d.dayOfWeek() % 7;
}

} // namespace

TDateTimeValue QDateTimeToValue(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0;
    // Whole days from the base plus the share of the day: 31 December 1899 at 12:00 gives 1.5, and
    // 29 December 1899 at 6:00 gives -1.25.
    const double days = double(dateBase().daysTo(dt.date()));
    const double frac = double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
    // Dates before the base count their fraction forwards from the day, as the card log's readers expect.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime ValueToQDateTime(TDateTimeValue value)
{
    if (value == 0)
        return {};
    // Truncating toward zero brings negative values back: -1.25 gives day -1 (29 December 1899)
    // and a fraction of 0.25, which is 6:00.
    const double whole = value >= 0 ? std::floor(value) : std::ceil(value);
    const double frac = std::abs(value - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    QDate date = dateBase().addDays(qint64(whole));
    // Rounding a fraction just below 1 can give a full day of milliseconds, which becomes midnight
    // of the following day.
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTimeValue NowValue() { return QDateTimeToValue(ClockNow()); }

TSICardSettings SICardSettingsOf(const TPXWKCfg &cfg)
{
    return {cfg.SC6UseWeekday, cfg.SC5Use12H, cfg.UseStart, cfg.SIReadFinishTime};
}

namespace {
QString cardText(qint32 cardNumber)
{
    return MLTranslate(QStringLiteral("SI-Karte")) + QLatin1Char(' ') + QString::number(cardNumber);
}
} // namespace

QString OwnerStartNoCaption(int startNo, qint32 cardNumber)
{
    const QString caption = MLTranslate(startNo > 0 ? QStringLiteral("Startnummer nicht gefunden")
                                                    : QStringLiteral("Definieren Sie den Eigentümer dieser SI-Karte"));
    return cardNumber > 0 ? caption + QStringLiteral(" – ") + cardText(cardNumber) : caption;
}

QString OwnerStartNoLabel(qint32 cardNumber)
{
    const QString label = MLTranslate(QStringLiteral("Geben Sie hier die Startnummer ein:"));
    return cardNumber > 0 ? cardText(cardNumber) + QStringLiteral("\r\n") + label : label;
}

// A missing weekday (-1) is taken as Sunday. With a zero weekday, the result is the distance from
// zero to the punch, and a negative distance is moved on by one week. For example, with zero on
// Saturday at 9:00, a punch on Sunday at 8:00 lies 23 hours later, and one on Saturday at 10:00
// lies 1 hour later.
TWKZeit DayTimeToWKZeit(int zeroWeekday, TWKZeit zeroTime, int weekday, TWKZeit t, bool useWeekday)
{
    if (weekday < 0)
        weekday = 0;
    qint64 r;
    if (zeroWeekday < 0) {
        r = qint64(weekday) * WKZeitDay + t;
    } else {
        r = qint64(weekday) * WKZeitDay + t - (qint64(zeroWeekday) * WKZeitDay + zeroTime);
        if (r < 0)
            r += SIWeek;
    }
    if (r < 0)
        return -1;
    // Without weekdays, only the time of day past zero is kept.
    if (!useWeekday)
        r %= WKZeitDay;
    // A result that reaches the no-time markers cannot be a time.
    if (r >= WKZeitNone)
        return -1;
    return TWKZeit(r);
}

TSITeilnSatz::TSITeilnSatz(int recNr, int timeFormat, const QDate &zeroDate, TWKZeit zeroTime, bool clockTime,
                           const TSICardSettings &settings)
    : Settings(settings)
{
    // Init is virtual, but from a constructor C++ calls this class's Init and never an override.
    // RecNr is set afterwards because Init leaves it alone.
    Init(timeFormat, zeroTime, zeroDate, clockTime);
    RecNr = recNr;
}

void TSITeilnSatz::Init(int timeFormat, TWKZeit zeroTime, const QDate &zeroDate, bool clockTime)
{
    TimeFormat = timeFormat;
    ZeroTime = zeroTime;
    ZeroDate = zeroDate;
    ClockTime = clockTime;
    // Zero time on the card 5 clock, which counts 12 hours: a zero of 14:00 gives 2:00.
    ZeroTime12 = ZeroTime % SIHalfDay;
    // With an invalid zero date this gives Saturday, the weekday of the base date.
    ZeroWeekday = weekdayOf(ZeroDate);

    // Card fields and references are reset; Settings and RecNr are kept.
    CardType = 5;
    ProdDate = 0;
    StartNumber = 0;
    Reserved = 0;
    CardNumber = 0;
    ReadTime = 0;
    ManualTime = 0;
    StoreCount = 0;
    Surname.clear();
    FirstName.clear();
    BirthDate = 0;
    Sex.clear();
    Club.clear();
    Country.clear();
    UserId.clear();
    ExtraText.clear();
    EMail.clear();
    Street.clear();
    City.clear();
    PostCode.clear();
    ClearPunch = CheckPunch = StartPunch = LastPunch = FinishPunch = TSIPunchSlot{};
    Card5Byte1 = 0;
    Card5Word2 = 0;
    CardSeries = 0;
    StartNumber16 = 0;
    StartRef = WKZeitNone;
    FinishRef = WKZeitNone;
    DayCount = 0;
    Punches.Clear();
}

void TSITeilnSatz::AssignCard(const TControlCard &card)
{
    // Any earlier card is cleared first, and the catch below clears again, so a failed copy never
    // leaves a half-filled record.
    Reinit();
    try {
        CardType = card.CardType;
        StartNumber = card.StartNumber;
        // Only the low 16 bits of the start number are kept here.
        StartNumber16 = qint16(card.StartNumber & 0xFFFF);
        CardNumber = card.CardNumber;
        // A card without a reader time is stamped with the time it is assigned.
        ReadTime = card.ReadTime > 0 ? card.ReadTime : NowValue();
        auto slot = [](const TSIPunch &p) { return TSIPunchSlot{p.Code, p.Weekday, p.Time}; };
        if (IsCard6()) {
            ProdDate = card.ProdDate;
            Surname = card.Surname;
            FirstName = card.FirstName;
            BirthDate = card.BirthDate;
            Sex = card.Sex;
            Club = card.Club;
            Country = card.Country;
            UserId = card.UserId;
            ExtraText = card.ExtraText;
            EMail = card.EMail;
            Street = card.Street;
            City = card.City;
            PostCode = card.PostCode;
            const std::pair<TSIPunchSlot *, const TSIPunch *> specials[] = {{&ClearPunch, &card.ClearPunch},
                {&CheckPunch, &card.CheckPunch}, {&StartPunch, &card.StartPunch}, {&LastPunch, &card.LastPunch},
                {&FinishPunch, &card.FinishPunch}};
            for (const auto &[mine, theirs] : specials) {
                *mine = slot(*theirs);
                // Each special punch is converted with its own weekday.
                mine->Time = Card6ToWKZeit(theirs->Weekday, theirs->Time);
            }
            // PunchCount is capped at the 64 slots of the array.
            const int n = qMin(int(card.PunchCount), int(card.Punches.size()));
            for (int k = 0; k < n; ++k)
                Punches.Add(card.Punches[size_t(k)].Code,
                            Card6ToWKZeit(card.Punches[size_t(k)].Weekday, card.Punches[size_t(k)].Time));
        } else {
            // Card 5 has no clear or last punch, so those keep the empty slots from Reinit.
            StartPunch = slot(card.StartPunch);
            FinishPunch = slot(card.FinishPunch);
            CheckPunch = slot(card.CheckPunch);
            Card5Byte1 = card.Card5Byte1;
            Card5Word2 = card.Card5Word2;
            CardSeries = card.CardSeries;
            Surname = MLTranslate(QStringLiteral("N.N."));
            // The card 5 record counter is one more than its punches; a card holds at most 36.
            const int n = qMin(int(card.PunchCount) - 1, 36);
            for (int k = 0; k < n; ++k)
                Punches.Add(card.Punches[size_t(k)].Code, card.Punches[size_t(k)].Time);
            // The copy comes first and the conversion second, so every card 5 time passes through
            // Card5ToWKZeit exactly once.
            for (TSIPunchSlot *p : {&StartPunch, &FinishPunch, &CheckPunch})
                p->Time = Card5ToWKZeit(p->Time);
            for (TTeilnStempel &p : Punches)
                p.Time = Card5ToWKZeit(p.Time);
        }
    } catch (...) {
        Reinit();
    }
}

TWKZeit TSITeilnSatz::Card5ToWKZeit(TWKZeit t) const
{
    if (t >= WKZeitNone)
        return t;
    // A chip time before ZeroTime12 belongs to the next 12-hour turn, so it is lifted by 12 hours
    // before ZeroTime12 is taken off: with ZeroTime12 at 2:00, a chip 1:00 becomes 13:00 first.
    if (t < ZeroTime12)
        t += SIHalfDay;
    return SubWKZeit(t, ZeroTime12);
}

TWKZeit TSITeilnSatz::WKZeitToCard5(TWKZeit t) const
{
    if (t >= WKZeitNone)
        return t;
    // The reverse of Card5ToWKZeit, put back onto the 12-hour chip clock.
    return AddWKZeit(t, ZeroTime12) % SIHalfDay;
}

TWKZeit TSITeilnSatz::Card6ToWKZeit(int weekday, TWKZeit t) const
{
    if (t >= WKZeitNone)
        return t;
    const TWKZeit r = DayTimeToWKZeit(ZeroWeekday, ZeroTime, weekday, t, Settings.SC6UseWeekday);
    // A time DayTimeToWKZeit cannot place becomes no time.
    return r < 0 ? WKZeitNone : r;
}

void TSITeilnSatz::WKZeitToCard6(TWKZeit t, qint32 &day, qint32 &time) const
{
    if (t >= WKZeitNone) {
        day = -1;
        time = t;
        return;
    }
    // Adds the zero weekday and zero time back and splits the sum into a day and a time of day:
    // with zero on Monday at 9:00, a time of 2 hours gives day 1 at 11:00.
    const qint64 a = qint64(t) + qint64(ZeroWeekday) * WKZeitDay + ZeroTime;
    day = qint32(a / WKZeitDay);
    time = qint32(a % WKZeitDay);
}

void TSITeilnSatz::SetStartFinish(TWKZeit start, TWKZeit finish)
{
    const TSICardSettings &settings = Settings;
    if (!IsCard6()) {
        if (hasTime(start)) {
            // Card 5 references live on the 12-hour clock, and DayCount keeps the whole turns: a
            // start of 13:30 gives DayCount 1 and StartRef 1:30.
            DayCount = start / SIHalfDay;
            start %= SIHalfDay;
        } else {
            DayCount = 0;
        }
        StartRef = start;
        if (hasTime(finish)) {
            // Without a start, the turn count is taken from the finish.
            if (!hasTime(StartRef))
                DayCount = finish / SIHalfDay;
            FinishRef = finish % SIHalfDay;
        } else {
            FinishRef = finish;
        }
        // The card's own punches override the given times when the settings say so; they are
        // reduced to the 12-hour clock as well.
        if (settings.UseStart && hasTime(StartPunch.Time))
            StartRef = StartPunch.Time % SIHalfDay;
        if (settings.ReadFinishTime && hasTime(FinishPunch.Time))
            FinishRef = FinishPunch.Time % SIHalfDay;
    } else {
        if (hasTime(start)) {
            // Card 6 counts whole days instead. The finish is shifted back by the same days so
            // that both references share the start's day.
            DayCount = start / WKZeitDay;
            StartRef = start % WKZeitDay;
        } else {
            DayCount = 0;
            StartRef = start;
        }
        FinishRef = hasTime(finish) ? finish - DayCount * WKZeitDay : finish;
        if (settings.UseStart && hasTime(StartPunch.Time))
            StartRef = StartPunch.Time;
        // The finish punch counts from the start's day like a given finish,
        // and a finish is never before the start: one past midnight is on
        // the next day.
        if (settings.ReadFinishTime && hasTime(FinishPunch.Time)) {
            FinishRef = FinishPunch.Time - DayCount * WKZeitDay;
            if (hasTime(StartRef) && FinishRef < StartRef)
                FinishRef += WKZeitDay;
        }
    }
    // Runs last because the unwrapping reads StartRef, FinishRef and DayCount.
    UnwrapTimes();
}

TWKZeit TSITeilnSatz::UnwrapBeforeStart(TWKZeit t) const
{
    // Card 6 times already carry their day, so only card 5 times are moved here.
    if (!hasTime(t) || IsCard6())
        return t;
    if (!hasTime(StartRef))
        return t % SIHalfDay;
    const qint64 base = qint64(DayCount) * SIHalfDay + StartRef;
    qint64 v = t;
    // Lifts the time by 12-hour turns until it is no longer before the start, then goes back one
    // turn if it passed the start. With DayCount 1 and StartRef 1:30 (so start is at 13:30), a
    // punch at 1:20 ends at 13:20, just before the start.
    while (v < base)
        v += SIHalfDay;
    if (v > base && v > SIHalfDay)
        v -= SIHalfDay;
    return TWKZeit(v);
}

TWKZeit TSITeilnSatz::UnwrapAfterStart(TWKZeit t) const
{
    if (!hasTime(t) || !hasTime(StartRef))
        return t;
    if (IsCard6()) {
        // A card 6 time before the start is tried on the next day, but that move is kept only when
        // the moved time is not after FinishRef; with no finish, FinishRef is the no-time marker,
        // so the move is always kept.
        const TWKZeit u = t < StartRef ? t + WKZeitDay : t;
        return u <= FinishRef ? u : t;
    }
    const qint64 base = qint64(DayCount) * SIHalfDay + StartRef;
    qint64 v = t;
    while (v < base)
        v += SIHalfDay;
    // A finish lower than the start on the 12-hour clock lies in the next turn.
    const qint64 n = FinishRef < StartRef ? DayCount + 1 : DayCount;
    // A time lifted past the finish goes back one turn. With StartRef 10:00 and FinishRef 11:30, a
    // punch at 9:00 is first lifted to 21:00, is then past 11:30, and returns to 9:00.
    if (n * SIHalfDay + FinishRef < v && v > SIHalfDay)
        v -= SIHalfDay;
    return TWKZeit(v);
}

void TSITeilnSatz::UnwrapTimes()
{
    // Start, check and clear punches belong before the start; finish, last and control punches
    // belong after it.
    StartPunch.Time = UnwrapBeforeStart(StartPunch.Time);
    FinishPunch.Time = UnwrapAfterStart(FinishPunch.Time);
    CheckPunch.Time = UnwrapBeforeStart(CheckPunch.Time);
    if (IsCard6()) {
        ClearPunch.Time = UnwrapBeforeStart(ClearPunch.Time);
        LastPunch.Time = UnwrapAfterStart(LastPunch.Time);
        for (TTeilnStempel &p : Punches)
            p.Time = UnwrapAfterStart(p.Time);
        return;
    }
    if (!Settings.SC5Use12H) {
        for (TTeilnStempel &p : Punches)
            p.Time = UnwrapAfterStart(p.Time);
        return;
    }
    // A punch more than 30 minutes before the one before it lies in the next
    // 12-hour turn of the chip clock; up to 30 minutes earlier is taken as a
    // clock difference between stations and left alone.
    auto moveOn = [](qint64 t, qint64 prev) {
        // The condition reduces to t < prev − 18000 tenths, which is 30 minutes. With prev at
        // 11:50 and t at 0:10, t gains 12 hours and becomes 12:10.
        while (t + SIHalfDay - prev < SIHalfDay - 18000)
            t += SIHalfDay;
        return t;
    };
    qint32 prev = StartPunch.Time;
    for (TTeilnStempel &p : Punches) {
        qint64 t = UnwrapAfterStart(p.Time);
        if (hasTime(prev) && hasTime(qint32(t)) && t < prev)
            t = moveOn(t, prev);
        p.Time = qint32(t);
        // prev moves on only over real times, so a punch without a time does not break the chain.
        if (hasTime(p.Time))
            prev = p.Time;
    }
    // The finish gets the same treatment against the last control punch, or against the start when
    // there are no punches.
    if (hasTime(prev) && hasTime(FinishPunch.Time) && FinishPunch.Time < prev)
        FinishPunch.Time = qint32(moveOn(FinishPunch.Time, prev));
}

QString TSITeilnSatz::ZeitText(TWKZeit t) const
{
    if (t == WKZeitNone)
        return {};
    if (t == WKZeitZeroText)
        return QStringLiteral("0.00");
    if (t == 36000101)
        return MLTranslate(QStringLiteral("-----"));
    return WKZeitToClockOrStr(t, TimeFormat, ClockTime, ZeroTime);
}

QString TSITeilnSatz::PunchCodeText(int i) const
{
    if (i < 0 || i >= Punches.Count())
        return {};
    return QString::number(Punches[i].Code);
}

QString TSITeilnSatz::PunchZeitText(int i) const
{
    if (i < 0 || i >= Punches.Count())
        return {};
    return ZeitText(Punches[i].Time);
}

QStringList TSITeilnSatz::PunchListLines() const
{
    QStringList lines{QString()};
    for (int i = 0; i < Punches.Count(); ++i)
        lines << QString() + '\t' + PunchCodeText(i) + '\t' + PunchZeitText(i);
    return lines;
}

QStringList TSITeilnSatz::TraceLines() const
{
    // The trace window takes lines of at most 255 characters.
    QStringList lines;
    QString line;
    for (int i = 0; i < Punches.Count(); ++i) {
        line += QLatin1Char(' ') + PunchCodeText(i) + QLatin1Char(' ') + PunchZeitText(i);
        // A line is cut once it reaches 241 characters; the piece that crossed that mark stays on
        // it.
        if (line.size() + 14 >= 255) {
            lines << line;
            line.clear();
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

TSIChipTimes TSITeilnSatz::ChipTimes() const
{
    TSIChipTimes chip{ClearPunch, CheckPunch, StartPunch, LastPunch, FinishPunch, {}};
    chip.Punches.reserve(size_t(Punches.Count()));
    for (const TTeilnStempel &p : Punches)
        chip.Punches.push_back({p.Code, 0, p.Time});
    for (TSIPunchSlot *p : {&chip.Clear, &chip.Check, &chip.Start, &chip.Last, &chip.Finish})
        if (IsCard6())
            WKZeitToCard6(p->Time, p->Weekday, p->Time);
        else
            p->Time = WKZeitToCard5(p->Time);
    for (TSIPunchSlot &p : chip.Punches)
        if (IsCard6())
            WKZeitToCard6(p.Time, p.Weekday, p.Time);
        else
            p.Time = WKZeitToCard5(p.Time);
    return chip;
}

void TSITeilnSatz::SetChipTimes(const TSIChipTimes &chip)
{
    const auto toWK = [this](const TSIPunchSlot &p) {
        return IsCard6() ? Card6ToWKZeit(p.Weekday, p.Time) : Card5ToWKZeit(p.Time);
    };
    const std::pair<TSIPunchSlot *, const TSIPunchSlot *> specials[] = {{&ClearPunch, &chip.Clear},
        {&CheckPunch, &chip.Check}, {&StartPunch, &chip.Start}, {&LastPunch, &chip.Last}, {&FinishPunch, &chip.Finish}};
    for (const auto &[mine, theirs] : specials) {
        *mine = *theirs;
        mine->Time = toWK(*theirs);
    }
    Punches.Clear();
    for (const TSIPunchSlot &p : chip.Punches)
        Punches.Add(p.Code, toWK(p));
}

void TSITeilnSatz::DropInvalidCodes()
{
    // Walks backwards so that each Delete shifts only punches that have already been checked.
    for (int i = Punches.Count() - 1; i >= 0; --i)
        if (Punches[i].Code > 998)
            Punches.Delete(i);
}
