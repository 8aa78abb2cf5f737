#pragma once

#include "platform/Sound.h"

#include <QList>

// Records every sound the program makes while it lives (the message-beep
// types, in order) instead of playing it.
class RecordedSounds
{
public:
    RecordedSounds() : m_previous(SetSoundPlayer([this](unsigned type) { types.append(type); })) {}
    ~RecordedSounds() { SetSoundPlayer(m_previous); }
    RecordedSounds(const RecordedSounds &) = delete;
    RecordedSounds &operator=(const RecordedSounds &) = delete;

    QList<unsigned> types;

private:
    SoundPlayer m_previous;
};
