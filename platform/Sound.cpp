/*
 * Keeps one process-wide player that MessageBeep calls only when set, and SetSoundPlayer swaps it
 * out.
 */
#include "platform/Sound.h"

#include <utility>

namespace {
SoundPlayer &player()
{
    static SoundPlayer current;
    return current;
}
} // namespace

void MessageBeep(unsigned type)
{
    if (const SoundPlayer &p = player())
        p(type);
}

SoundPlayer SetSoundPlayer(SoundPlayer next) { return std::exchange(player(), std::move(next)); }
