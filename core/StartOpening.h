#pragma once

class TUrWKDaten;

// What a wait for data that did not answer came to: they answer again, the
// user chose to work locally for this run, or to end the program.
enum class DataWait { Back, Local, End };

// The result of OpenLastWK when the data did not answer.
constexpr int OpenWKAway = -100;

// Whether the data of the network mode were away since the database
// server's loss count was `losses` (ServerStatus::losses), or are away now:
// the network folder is not there, or the server was lost meanwhile.
bool DataAwaySince(const TUrWKDaten &data, int losses);

// OpenWK at the start, for the last competition: what fails while the server
// or the network folder does not answer is their outage, not a fault of the
// competition. Then nothing is said, asked or repaired and the result is
// OpenWKAway: the start waits for the data and opens again. Otherwise the
// result of OpenWK, with every box it showed.
int OpenLastWK(TUrWKDaten &data);
