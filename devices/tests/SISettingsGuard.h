#pragma once

#include "devices/SIKarten.h"

void SetCurrentSICardSettings(const TSICardSettings &settings);

// Sets the competition's card settings for one test and restores them after.
class SISettingsGuard
{
public:
    explicit SISettingsGuard(const TSICardSettings &settings) : m_previous(CurrentSICardSettings())
    {
        SetCurrentSICardSettings(settings);
    }
    ~SISettingsGuard() { SetCurrentSICardSettings(m_previous); }

private:
    TSICardSettings m_previous;
};
