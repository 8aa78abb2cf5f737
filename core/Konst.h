#pragma once

#include "core/ProgramVersion.h"

#include <QString>

#include <array>
#include <cstdint>

// The program-wide constants. ProgVersion and CurrentDBVersion live in
// core/ProgramVersion.h; the delimiter names with the program settings
// (core/AppCfg.h).

// Style names of report fonts, by style number.
inline const std::array<const char *, 3> FontStyleNames = {"Vorgabe", "Fett", "Kursiv"};

// Translation keys of the ten values of category type 1 ([0]) and category
// type 2 ([1]): "Cat_type1_0" .. "Cat_type1_9", "Cat_type2_0" .. "Cat_type2_9".
inline const std::array<std::array<const char *, 10>, 2> CatTypeKeys = {{
    {"Cat_type1_0", "Cat_type1_1", "Cat_type1_2", "Cat_type1_3", "Cat_type1_4",
     "Cat_type1_5", "Cat_type1_6", "Cat_type1_7", "Cat_type1_8", "Cat_type1_9"},
    {"Cat_type2_0", "Cat_type2_1", "Cat_type2_2", "Cat_type2_3", "Cat_type2_4",
     "Cat_type2_5", "Cat_type2_6", "Cat_type2_7", "Cat_type2_8", "Cat_type2_9"},
}};

// The product kind of this program (TPXAppCfg::ProgTyp from start-up on).
constexpr std::uint8_t ProgTypPendrix = '3';

// Relay products are the kinds 1, 33 and 34; this program is none of them,
// so every branch on it takes the individual-competition side.
constexpr bool IsRelayWKTyp(std::uint8_t kind) { return kind == 1 || kind == 33 || kind == 34; }
