#pragma once

#include <QString>

class Table;

// The archive category map: an in-memory table with ArKatNr, ArKatKurz,
// KatNr (-1 none) and KatKurz, kept in section AltClasses of WK.CFG.
void FillArchiveCatMap(Table &map, Table &arKat);
void LoadArchiveCatMap(Table &map, Table &kat, const QString &wkCfgFile);
void SaveArchiveCatMap(Table &map, const QString &wkCfgFile);
// The same with the open competition's WK.CFG.
void LoadArchiveCatMap(Table &map, Table &kat);
void SaveArchiveCatMap(Table &map);
