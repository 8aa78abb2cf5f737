#pragma once

#include <QString>

// Syncs the entries of folder: a name made, renamed or removed in it
// survives a power cut. A folder that cannot be opened is passed over.
void SyncFolder(const QString &folder);
