#pragma once

#include <QStringList>

// `finish_bench window [--runners N]`: the space press through the real
// finish window beside a straight durable insert (tools/FinishBenchWindow.cpp).
int RunWindowPressBench(const QStringList &args);
// `finish_bench catchup [--runners N] [--presses N]`: presses kept while
// every write is refused, stored once writes are taken again.
int RunCatchUpBench(const QStringList &args);
