#pragma once

#include <QStringList>

// finish_bench card: one card from the driver's data signal to its
// acknowledgement, card 5 and card 6; args after "card". The exit code.
int RunCardBench(const QStringList &args);
