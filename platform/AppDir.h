#pragma once

#include <QString>

// The program's base folder: INI file, translation table, SILog,
// Backup, Report, Layout and, in local mode, the data root. In order:
// $PENDRIX_HOME when set; the executable's folder when it already holds the
// program INI file (a portable installation); $XDG_DATA_HOME/Pendrix
// (normally ~/.local/share/Pendrix) otherwise. Created when missing.
QString AppDir();

// AppDir() + "/" + name.
QString AppFile(const QString &name);

// The name the program's own files are named after ("Pendrix.ini", "Pendrix.MLF", ...).
QString ProgramBaseName();

// Forgets the folder found, so a test that changes PENDRIX_HOME sees the new one.
void ResetAppDir();
