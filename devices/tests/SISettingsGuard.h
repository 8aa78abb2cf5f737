#pragma once

#include "core/WKCfg.h"
#include "devices/SIKarten.h"

// Sets the competition's card settings for one test and restores them after.
class SISettingsGuard
{
public:
    explicit SISettingsGuard(const TSICardSettings &settings) : m_previous(CurrentSICardSettings())
    {
        set(settings);
    }
    ~SISettingsGuard() { set(m_previous); }

private:
    static void set(const TSICardSettings &s)
    {
        WKCfg().SC6UseWeekday = s.SC6UseWeekday;
        WKCfg().SC5Use12H = s.SC5Use12H;
        WKCfg().UseStart = s.UseStart;
    }
    TSICardSettings m_previous;
};
