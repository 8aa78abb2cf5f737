#pragma once

#include "platform/Table.h"

// A small table the database tests write and read: a number and a text.
inline TableDef notesDef()
{
    TableDef def;
    def.name = "Notes";
    def.integer("IdNr").str("Text", 20);
    def.primary({"IdNr"});
    return def;
}
