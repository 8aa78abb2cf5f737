// The straight durable space press of the finish benches, beside ours (the
// journal's store, the press through the window): what a press must write
// and no more, on SQLite through the bench's own connection. The runner by
// his start number, his category's course, the finish code's place on it
// and his punches read; the record inserted into the journal with that
// place and the press's token, his punch record and finish written as the
// program stores them (every field the program's record holds, the empty
// pairs too, and where the finish came from); one commit. With ShowRows,
// then the rows a grid of the journal shows after it: the page of the
// latest records in entry order, each with its runner's name, start and
// finish and its part's and point's names, and each row's texts as a grid
// shows them (the times as TimeText writes them, the name as laid out, the
// numbers, the mark of a finish replaced since).
#pragma once

#include "core/TableHelpers.h"
#include "tools/BenchSql.h"

#include <QElapsedTimer>
#include <QRandomGenerator64>
#include <QStringList>

#include <functional>

class StraightPress
{
public:
    static constexpr int FinishCode = 100;

    // The press is the finish code's (`FinishCode`, on every course).
    explicit StraightPress(Sql &sql) : m_sql(sql)
    {
        m_runner = sql.prepare("SELECT IdNr, KatNr, Start1 FROM Teiln WHERE StartNr = ?");
        m_course = sql.prepare("SELECT BahnNr1 FROM Kat WHERE KatNr = ?");
        m_place = sql.prepare("SELECT TbNr, PNr FROM BahnPosten WHERE BahnNr = ? AND CodeNr = "
                              + QByteArray::number(FinishCode) + " ORDER BY TbNr, PNr");
        m_punchesOf = sql.prepare("SELECT CodeNr1, Zeit1 FROM TeilnZeit WHERE TeilnIdNr = ?");
        m_insert = sql.prepare("INSERT INTO FinishLog (IdNr, SILesezeit, SIManzeit, SICnt, StartNr, LNr, CodeNr, Zeit, "
                               "BahnNr, TbNr, PNr, FCode, SIKartenNr, SITag, SIZeit, Kennung) VALUES ((SELECT "
                               "coalesce(MAX(IdNr), 0) + 1 FROM FinishLog), 0, 0, 100, ?1, -1, "
                               + QByteArray::number(FinishCode) + ", ?2, ?3, ?4, ?5, 0, -1, -1, 36000001, ?6)");
        // The runner's punch record as the program keeps it: every pair
        // after the first one written as empty (-1, no time), not left out.
        QByteArray pairs, empty;
        for (int i = 2; i <= 50; ++i) {
            pairs += ", CodeNr" + QByteArray::number(i) + ", Zeit" + QByteArray::number(i);
            empty += ", -1, 36000001";
        }
        m_punch = sql.prepare("INSERT INTO TeilnZeit (TeilnIdNr, AKKen, NCKen, Start, Ziel, Zeit, Pl, CodeNr1, Zeit1" + pairs
                              + ") VALUES (?1, 0, 0, 36000001, 36000001, 36000001, -1, 100, ?2" + empty
                              + ") ON CONFLICT (TeilnIdNr) DO UPDATE SET CodeNr1 = 100, Zeit1 = ?2");
        m_finish = sql.prepare("UPDATE Teiln SET Start1 = ?, Ziel1 = ?, Zeit1 = ?, ZielQuelle1 = 1 WHERE IdNr = ?");
        m_shown = sql.prepare("SELECT f.IdNr, f.Zeit, f.CodeNr, f.StartNr, f.BahnNr, f.TbNr, f.PNr, f.FCode, f.SICnt, "
                              "f.SIZeit, f.SIKartenNr, t.Name, t.Vorname, t.Start1, t.Ziel1, bt.Bez, bp.Bez FROM "
                              "FinishLog f LEFT JOIN Teiln t ON f.StartNr > 0 AND t.StartNr = f.StartNr LEFT JOIN "
                              "BahnTeil bt ON bt.BahnNr = f.BahnNr AND bt.TbNr = f.TbNr LEFT JOIN BahnPosten bp ON "
                              "bp.BahnNr = f.BahnNr AND bp.TbNr = f.TbNr AND bp.PNr = f.PNr ORDER BY f.IdNr DESC LIMIT ?");
    }
    ~StraightPress()
    {
        for (sqlite3_stmt *s : {m_runner, m_course, m_place, m_punchesOf, m_insert, m_punch, m_finish, m_shown})
            sqlite3_finalize(s);
    }
    StraightPress(const StraightPress &) = delete;
    StraightPress &operator=(const StraightPress &) = delete;

    // After each press, the rows a grid of `rows` rows shows (0: none).
    void ShowRows(int rows) { m_rows = rows; }
    // How the rows shown write a time and a name (as the window beside it).
    std::function<QString(qint64)> TimeText = [](qint64 t) { return QString::number(t); };
    int NameLayout = 0;

    // Milliseconds for one press of the runner with this start number at
    // `time` (the program's time of day).
    double press(int startNr, qint64 time)
    {
        QElapsedTimer t;
        t.start();
        m_sql.exec("BEGIN IMMEDIATE");
        qint64 id = -1, kat = -1, start = 0;
        sqlite3_bind_int(m_runner, 1, startNr);
        if (sqlite3_step(m_runner) == SQLITE_ROW) {
            id = sqlite3_column_int64(m_runner, 0);
            kat = sqlite3_column_int64(m_runner, 1);
            start = sqlite3_column_int64(m_runner, 2);
        }
        sqlite3_reset(m_runner);
        qint64 bahn = -1;
        sqlite3_bind_int64(m_course, 1, kat);
        if (sqlite3_step(m_course) == SQLITE_ROW)
            bahn = sqlite3_column_int64(m_course, 0);
        sqlite3_reset(m_course);
        qint64 part = -1, place = -1;
        sqlite3_bind_int64(m_place, 1, bahn);
        if (sqlite3_step(m_place) == SQLITE_ROW) {
            part = sqlite3_column_int64(m_place, 0);
            place = sqlite3_column_int64(m_place, 1);
        }
        sqlite3_reset(m_place);
        sqlite3_bind_int64(m_punchesOf, 1, id);
        while (sqlite3_step(m_punchesOf) == SQLITE_ROW) {
        }
        sqlite3_reset(m_punchesOf);
        sqlite3_bind_int64(m_punch, 1, id);
        sqlite3_bind_int64(m_punch, 2, time);
        m_sql.step(m_punch);
        sqlite3_bind_int(m_insert, 1, startNr);
        sqlite3_bind_int64(m_insert, 2, time);
        sqlite3_bind_int64(m_insert, 3, bahn);
        sqlite3_bind_int64(m_insert, 4, part);
        sqlite3_bind_int64(m_insert, 5, place);
        // The press's token, random as the program draws it.
        sqlite3_bind_int64(m_insert, 6, qint64(m_tokens.generate64() | 1));
        m_sql.step(m_insert);
        sqlite3_bind_int64(m_finish, 1, start);
        sqlite3_bind_int64(m_finish, 2, time);
        sqlite3_bind_int64(m_finish, 3, time - start);
        sqlite3_bind_int64(m_finish, 4, id);
        m_sql.step(m_finish);
        m_sql.exec("COMMIT");
        if (m_rows > 0) {
            sqlite3_bind_int(m_shown, 1, m_rows);
            while (sqlite3_step(m_shown) == SQLITE_ROW)
                showRow();
            sqlite3_reset(m_shown);
        }
        return double(t.nsecsElapsed()) / 1e6;
    }

private:
    // The texts of the row m_shown stands on, as a grid shows them.
    void showRow()
    {
        const auto number = [this](int c) { return sqlite3_column_int64(m_shown, c); };
        const auto text = [this](int c) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_shown, c)),
                                     sqlite3_column_bytes(m_shown, c));
        };
        const qint64 zeit = number(1), siZeit = number(9), card = number(10), finish = number(14);
        m_texts.clear();
        m_texts << TimeText(zeit) << QString::number(number(3)) << QString::number(number(2))
                << PersonName(text(11), text(12), NameLayout) << TimeText(number(13)) << text(15) << text(16)
                << (finish != zeit ? QStringLiteral("Zielzeit ersetzt durch ") + TimeText(finish) : QString())
                << (siZeit >= 0 && siZeit <= 36000000 ? TimeText(siZeit) : QString())
                << (card > 0 ? QString::number(card) : QString());
    }

    Sql &m_sql;
    QStringList m_texts;
    sqlite3_stmt *m_runner, *m_course, *m_place, *m_punchesOf, *m_insert, *m_punch, *m_finish, *m_shown;
    int m_rows = 0;
    QRandomGenerator64 m_tokens{20240915};
};
