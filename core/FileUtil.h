#pragma once

#include <QString>

// Number of files (not folders) in the folder, hidden ones included; a
// trailing path separator of the folder name is ignored. 0 for a missing folder.
int CountFiles(const QString &folder);

// A full file name in the system's temporary folder, beginning with "TEMP",
// that no file has yet; callers add their extension. Unique across calls and
// across processes running at the same time.
QString MakeTempName();

// Deletes every file in the folder called name with any extension (and name
// itself), letters compared without case. 0, or -1 as soon as one of them
// cannot be deleted; the rest then stay.
int DeleteFilesByMask(const QString &name, const QString &folder);
