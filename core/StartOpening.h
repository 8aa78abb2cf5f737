#pragma once

#include <QString>

#include <memory>

class TUrWKDaten;
class THeldMessages;

// What a wait for data that did not answer came to: they answer again, the
// user chose to work locally for this run, or to end the program.
enum class DataWait { Back, Local, End };

// The result of OpenLastWK when the data did not answer.
constexpr int OpenWKAway = -100;
// The result of OpenLastWK when the server answered too slowly and the user
// chose not to wait: the start goes on without a competition and keeps the
// last one for the next start.
constexpr int OpenWKPostponed = -101;

// Whether the data of the network mode were away since the database
// server's loss count was `losses` (ServerStatus::losses), or are away now:
// the network folder is not there, or the server was lost meanwhile.
bool DataAwaySince(const TUrWKDaten &data, int losses);

// OpenWK at the start, for the last competition: what fails while the server
// or the network folder does not answer is their outage, not a fault of the
// competition. Then nothing is said, asked or repaired and the result is
// OpenWKAway: the start waits for the data and opens again. A server that
// answers too slowly is waited for in a box (WaitForSlowServer), then the
// competition is opened again (OpenWKPostponed when the user chose not to
// wait). Otherwise the result of OpenWK, with every box it showed.
int OpenLastWK(TUrWKDaten &data);

// The boxes of a window's opening while the data of the network mode may
// not answer, held as OpenLastWK holds them: what fails while the server or
// the network folder is away is their outage, not a fault of the window or
// its data (no "Laufwerk nicht bereit", no question). Outside the network
// mode nothing is held.
class TOpeningWhileAway
{
public:
    // data: nullptr when the program has no data object (nothing is held).
    explicit TOpeningWhileAway(const TUrWKDaten *data);
    // The boxes still held are shown.
    ~TOpeningWhileAway();
    TOpeningWhileAway(const TOpeningWhileAway &) = delete;
    TOpeningWhileAway &operator=(const TOpeningWhileAway &) = delete;

    // The opening failed: true when the data were away meanwhile or are
    // now, or the server answers too slowly for the window's thread; the
    // boxes held are dropped then. Else they are shown now.
    bool DataAway();
    // The opening ran through: whether the data went away meanwhile all
    // the same (a step that said its failure and went on). Nothing is
    // dropped or shown.
    bool WentAway() const;

private:
    const TUrWKDaten *m_data;
    int m_losses = 0;
    std::unique_ptr<THeldMessages> m_held;
};

// Whether the server of the client/server mode answers new sessions but
// too slowly for the window's thread: an answer a session of this thread
// gave up waiting for has not come yet (ServerAnswersAgain).
bool ServerSlow(const TUrWKDaten &data);
// A box says the server answers slowly, `what` cannot be done now, and
// waits until the server answered what this thread's sessions owe (or is
// away meanwhile: the caller's next wait says so); whenBack and cancel say
// what follows then and what "Abbrechen" does. True once it answered (the
// box closes by itself), false when the user chose not to wait.
bool WaitForSlowServer(const TUrWKDaten &data, const QString &what, const QString &whenBack, const QString &cancel);

// The window `title` could not open because the data of the network mode
// did not answer: a box says so and waits for them (the server's probe, a
// look at the network folder), as the start's box does; a server that
// answers too slowly (ServerStatus::slow) is waited for until it answered
// what it owes. True once they answer (the box closes by itself), false
// when the user chose not to wait.
bool WaitForDataToOpen(const TUrWKDaten &data, const QString &title);

// The words for a database server (named `server`) that answered the last
// new session of the program with a refusal of the session itself (no free
// session, starting up or shutting down), as the server status last found
// it: "Der Datenbank-Server … nimmt keine weitere Sitzung an: …", with the
// way on. Empty while it answers, or did not answer at all.
QString ServerSessionRefusedWords(const QString &server);
