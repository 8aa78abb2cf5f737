#pragma once

#include "platform/Table.h"

// A runners' table of two fields, "IdNr" its key and "Name": enough for a
// test of the files a store writes.
inline TableDef SmallTeilnDef()
{
    TableDef def;
    def.name = "Teiln";
    def.integer("IdNr").str("Name", 30);
    def.primary({"IdNr"});
    return def;
}
