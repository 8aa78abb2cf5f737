/*
 * Builds, reads and stores a map from archive categories to competition categories.
 * FillArchiveCatMap appends one row per archive category with no target yet. LoadArchiveCatMap
 * then sets each row's target from section AltClasses of a competition settings file, keyed by the
 * archive category number. SaveArchiveCatMap replaces that section with the rows that have a
 * target. The overloads without a file name work on the open competition's WKCfg file.
 */
#include "core/ArchivCatMap.h"

#include "core/PXWKZeiten_p.h"
#include "core/MsgBox.h"
#include "core/WKCfg.h"
#include "platform/IniFile.h"

using namespace pxwkzeiten;

void FillArchiveCatMap(Table &map, Table &arKat)
{
    KeepPosition keep(arKat);
    for (arKat.first(); !arKat.eof(); arKat.next()) {
        map.append();
        map.setValue(QStringLiteral("ArKatNr"), arKat.fieldByName(QStringLiteral("KatNr")).asInteger());
        map.setValue(QStringLiteral("ArKatKurz"), arKat.fieldByName(QStringLiteral("KatKurz")).asString());
        // New rows start unmapped, with -1 and an empty short name; LoadArchiveCatMap fills them
        // in later.
        map.setValue(QStringLiteral("KatNr"), -1);
        map.setValue(QStringLiteral("KatKurz"), QString());
        map.post();
    }
}

void LoadArchiveCatMap(Table &map, Table &kat, const QString &wkCfgFile)
{
    const IniFile ini(wkCfgFile);
    KeepPosition keepMap(map), keepKat(kat);
    for (map.first(); !map.eof(); map.next()) {
        // The key is the archive number as text. A missing key gives -1, so a category absent from
        // the file is unmapped.
        const int katNr = ini.ReadInteger(QStringLiteral("AltClasses"),
                                          map.fieldByName(QStringLiteral("ArKatNr")).asString(), -1);
        map.edit();
        if (katNr > 0) {
            map.setValue(QStringLiteral("KatNr"), katNr);
            // When the competition category no longer exists, KatNr is still set but KatKurz keeps
            // its previous value.
            if (kat.locate(QStringLiteral("KatNr"), katNr))
                map.setValue(QStringLiteral("KatKurz"), kat.fieldByName(QStringLiteral("KatKurz")).asString());
        } else {
            // A stored 0 or a negative number also counts as unmapped and becomes -1.
            map.setValue(QStringLiteral("KatNr"), -1);
        }
        map.post();
    }
}

void SaveArchiveCatMap(Table &map, const QString &wkCfgFile)
{
    IniFile ini(wkCfgFile);
    // Erasing the section first drops mappings the user removed, instead of leaving their old keys
    // in place.
    ini.EraseSection(QStringLiteral("AltClasses"));
    KeepPosition keep(map);
    for (map.first(); !map.eof(); map.next()) {
        const int katNr = map.fieldByName(QStringLiteral("KatNr")).asInteger();
        // Only positive numbers are written, which matches the katNr > 0 test when loading.
        if (katNr > 0)
            ini.WriteInteger(QStringLiteral("AltClasses"), map.fieldByName(QStringLiteral("ArKatNr")).asString(), katNr);
    }
    ini.UpdateFile();
}

void LoadArchiveCatMap(Table &map, Table &kat) { LoadArchiveCatMap(map, kat, WKCfg().FileName); }

void SaveArchiveCatMap(Table &map)
{
    // On a server the map goes into its copy of the settings, read first.
    TPXWKCfg &cfg = WKCfg();
    if (!cfg.ServerDatabase.isEmpty())
        cfg.Load();
    SaveArchiveCatMap(map, cfg.FileName);
    // By this point the section is already in cfg.FileName. A failure to store it is shown to the
    // user, not thrown.
    try {
        cfg.StoreFile();
    } catch (const WKCfgNotStored &e) {
        ShowError(e.text());
    }
}
