#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The detail of a LockFailed that a server slow to answer caused (its
// processes stalled or overloaded), not a lock another holds: the statement
// was given up and cancelled, the session kept (Pg_p.h).
QString ServerSlowDetail();
// Whether e is such a failure.
bool IsServerSlow(const std::exception &e);
// Whether every session of this thread that gave up waiting for the
// server's answer has heard from it since (or was lost meanwhile): the
// server answers again. Looks without waiting and leaves the answer to the
// session's next statement, which reads it first. True when none gave up.
bool ServerAnswersAgain();
// The German words for a server that answered a new session with a
// refusal of the session itself (no free session, starting up or shutting
// down), by its code (SQLSTATE); empty for any other code.
QString ServerSessionRefusedText(const QByteArray &state);
