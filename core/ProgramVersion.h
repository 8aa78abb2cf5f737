#pragma once

#include <QString>

// The program version number, written to the program INI file as [General] Ver.
constexpr int ProgVersion = 100;

// The data version label that new competitions get and older ones are
// upgraded to.
QString CurrentDBVersion();
