#pragma once

#include <functional>

// The sounds the program makes, named by the message-beep type the windows
// ask for: 0 the standard beep, 0x10 the error sound, 0x30 the warning
// sound; any other type (1000 among them) plays like the standard beep. The
// windowed program plays them on the desktop; a program without windows is
// silent; a test installs a player that records the types.
namespace SoundType {
constexpr unsigned Standard = 0;
constexpr unsigned Error = 0x10;
constexpr unsigned Warning = 0x30;
} // namespace SoundType

void MessageBeep(unsigned type);
inline void Beep() { MessageBeep(SoundType::Standard); }
inline void ErrorSound() { MessageBeep(SoundType::Error); }

using SoundPlayer = std::function<void(unsigned type)>;
// Empty: no sound. Returns the player it replaces.
SoundPlayer SetSoundPlayer(SoundPlayer player);
