#include "controls/DWPickListCombo.h"

#include <gtest/gtest.h>

// Clubs as the direct entry lists them: place and abbreviation, found by either.
TEST(PickList, ATypedTextFindsAnEntryByItsTextOrShortName)
{
    const QList<PickListEntry> clubs = {{"---", -1},          {"Bonn OLG", 1, "OLG"}, {"Olten OLT", 2, "OLT"},
                                        {"Zug OLZ", 3, "OLZ"}, {"OL Bern", 4, "OLB"},  {"Zürich", 5}};
    const struct
    {
        const char *typed;
        int row;
    } cases[] = {
        {"olz", 3},          // an abbreviation no place begins with
        {"OLG", 1},          //
        {"ol", 2},           // the first place that begins with it wins over abbreviations
        {"OL B", 4},         // the whole text
        {"olb", 4},          // the abbreviation, letter case ignored
        {"Zü", 5},           // a club without abbreviation
        {" Bonn ", 1},       // blanks around the text do not count
        {"OLX", -1},         // nothing fits
        {"", -1},            // nothing typed
        {"---", 0},          // the entry for none is found only by its own text
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindPickListEntry(clubs, QString::fromUtf8(c.typed)), c.row) << c.typed;
    EXPECT_EQ(FindPickListEntry({}, "OLG"), -1);
}
