#pragma once

#include <QStringList>

// finish_bench card: one card from the driver's data signal to its
// acknowledgement, card 5 and card 6; args after "card". The exit code.
int RunCardBench(const QStringList &args);
// The other workstation of "card --other": args FOLDER LOGFILE; writes a card
// for each "id card finish" line read, answering "ok".
int RunCardWriter(const QStringList &args);
// finish_bench logentry: a card log of 2,000 cards entered at once; args after "logentry".
int RunLogEntryBench(const QStringList &args);
