#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The German words for a server that answered a new session with a
// refusal of the session itself (no free session, starting up or shutting
// down), by its code (SQLSTATE); empty for any other code.
QString ServerSessionRefusedText(const QByteArray &state);
