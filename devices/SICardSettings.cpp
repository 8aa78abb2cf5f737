#include "devices/SIKarten.h"

// Stand-in until the competition settings object is available.
namespace {
TSICardSettings g_settings;
}

TSICardSettings CurrentSICardSettings() { return g_settings; }
void SetCurrentSICardSettings(const TSICardSettings &s) { g_settings = s; }
