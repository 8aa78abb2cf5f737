#pragma once

// For a test that changes the live settings: when it ends, the competition
// data object (it holds the settings) and the program and competition
// settings are forgotten, so the next test makes them anew from their
// defaults, just as when it runs alone. As a fixture's first member it goes
// last, after the windows and folders that still use them.

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"

class KeptSettings
{
public:
    KeptSettings() = default;
    KeptSettings(const KeptSettings &) = delete;
    KeptSettings &operator=(const KeptSettings &) = delete;
    ~KeptSettings()
    {
        FreeWKDaten();
        FreeWKCfg();
        FreeAppCfg();
    }
};
