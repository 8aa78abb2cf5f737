#pragma once

#include <QIcon>

// The pictures of the tool bars: the desktop theme's icon where the theme
// has one of that meaning, else one drawn by the program, so a results
// button never shows a tick and help never a warning sign. Disabled buttons
// get the greyed form Qt makes from these.
enum class ProgramIconKind {
    OpenCompetition,
    Entries,
    StartLists,
    Timing,
    EvaluateTimes,
    Results,
    HelpContents,
    About,
    Exit,
    Print,
    Help,
};

QIcon ProgramIcon(ProgramIconKind kind);
// The drawn picture alone, whatever the theme has (the tests look at it).
QIcon DrawnProgramIcon(ProgramIconKind kind);
