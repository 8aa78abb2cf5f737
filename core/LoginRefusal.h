#pragma once

#include <QString>

class ServerLoginRefused;

// A login the database server refused, in German: why, the way on, and the
// server's own answer ("Antwort des Servers: ...", empty when it said
// nothing). server: the name as the settings hold it. running: refused
// while the program runs (its sessions log in again with the password they
// began with), not at the start.
struct LoginRefusalWords
{
    QString why;
    QString way;
    QString answer;
};
LoginRefusalWords LoginRefusalText(const ServerLoginRefused &e, const QString &server, const QString &user,
                                   const QString &database, bool running);

// A refusal while the program runs as one line, for a window's line: what
// was refused, why in short, and the way on.
QString LoginRefusedLine(const ServerLoginRefused &e);

// The whole text of a refusal while the program runs, for the program's
// server (Database::server): who refused whom, why, the way on, that
// nothing is tried on its own, and the server's answer.
QString LoginRefusedWhileRunningText(const ServerLoginRefused &e, const QString &server);
