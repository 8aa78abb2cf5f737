// The order of texts is the same on both engines: one table of cases, read
// back in the order of a case-sensitive and of a case-blind index, searched
// by a partial key and limited by a range, on the file engine and on the
// server. Empty keys (null and the empty text) come first; apostrophes,
// hyphens, blanks and underscores sort as characters before digits and
// letters; ß and ẞ sort as ss after the plain letters.
#include "platform/Database.h"
#include "platform/GermanCollation.h"
#include "platform/Table.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every case in the order both engines must give (the case-sensitive index).
const QStringList &Expected()
{
    static const QStringList order = {
        QString(),        // null
        "",
        "1860",
        "_x",
        "Mueller",
        "Muller",
        "Müller",
        "müller",
        "O Brien",
        "O'Brien",
        "O-Brien",
        "OBrien",
        "Obrien",
        "STRASSE",
        "Strasse",
        "STRAẞE",
        "Straße",
        "SV",
        "TV",
        "TV SV",
        "TV-SV",
        "TV1",
        "TV10",
        "TV2",
        "TV_SV",
        "TVSV",
    };
    return order;
}

TableDef namesDef()
{
    TableDef def;
    def.name = "Names";
    def.integer("IdNr").str("Name", 30);
    def.primary({"IdNr"});
    def.index("Exact", {"Name"}, false);
    def.index("Blind", {"Name"}, true);
    return def;
}

class SortOrderTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(GetParam());
        PX_REQUIRE_DATABASE(*m_db);
        folder = m_db->name();
        Database::open(folder, true).createTable(namesDef(), 0);
        Table t(folder, "Names");
        t.open();
        // Stored in reverse, so an order that only follows the identities fails.
        const QStringList cases = Expected();
        for (int i = int(cases.size()) - 1; i >= 0; --i) {
            t.append();
            t.setValue("IdNr", i + 1);
            if (!cases[i].isNull())
                t.setValue("Name", cases[i]);
            t.post();
        }
    }
    void TearDown() override
    {
        if (!folder.isEmpty())
            Database::closeAll(folder);
        m_db.reset();
    }
    QStringList names(Table &t)
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << (t.fieldByName("Name").isNull() ? QStringLiteral("<null>") : "[" + t.fieldByName("Name").asString() + "]");
        return out;
    }
    static QStringList shown(const QStringList &texts)
    {
        QStringList out;
        for (const QString &s : texts)
            out << (s.isNull() ? QStringLiteral("<null>") : "[" + s + "]");
        return out;
    }

    std::unique_ptr<TestDatabase> m_db;
    QString folder;
};

INSTANTIATE_TEST_SUITE_P(Engines, SortOrderTest, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

TEST_P(SortOrderTest, CaseTableSortsAlikeOnBothEngines)
{
    // The table of cases is itself in the program's order.
    QStringList sorted = Expected().mid(1);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return GermanCompare(a, b, false) < 0; });
    EXPECT_EQ(shown(sorted), shown(Expected().mid(1)));

    Table t(folder, "Names");
    t.setIndexName("Exact");
    t.open();
    EXPECT_EQ(names(t), shown(Expected())) << EngineName(GetParam());

    // Ignoring case, equal keys keep the order of their identities (the
    // cases were stored last to first).
    QStringList stored = Expected().mid(1);
    std::reverse(stored.begin(), stored.end());
    QStringList blind = stored;
    std::stable_sort(blind.begin(), blind.end(),
                     [](const QString &a, const QString &b) { return GermanCompare(a, b, true) < 0; });
    t.setIndexName("Blind");
    EXPECT_EQ(names(t), shown(QStringList{QString()} + blind));
    EXPECT_LT(names(t).indexOf("[müller]"), names(t).indexOf("[Müller]"));

    // A range of the order and a nearest search land alike.
    t.setRange({"O'Brien"}, {"Strasse"});
    QStringList inRange;
    for (const QString &s : blind)
        if (GermanCompare(s, "O'Brien", true) >= 0 && GermanCompare(s, "Strasse", true) <= 0)
            inRange << s;
    EXPECT_EQ(names(t), shown(inRange));
    EXPECT_EQ(inRange, (QStringList{"O'Brien", "O-Brien", "Obrien", "OBrien", "Strasse", "STRASSE"}));
    t.cancelRange();
    t.setIndexName("Exact");
    t.findNearest({"TV3"});
    EXPECT_EQ(t.fieldByName("Name").asString(), "TV_SV");
    t.findNearest({"Straße"});
    EXPECT_EQ(t.fieldByName("Name").asString(), "Straße");
    EXPECT_TRUE(t.locate("Name", "STRAẞE"));
    EXPECT_EQ(t.fieldByName("Name").asString(), "STRAẞE");
    EXPECT_TRUE(t.locate("Name", "strasse", LocateOptions{true, false}));
    EXPECT_EQ(t.fieldByName("Name").asString(), "STRASSE");
    EXPECT_TRUE(t.locate("Name", "o-b", LocateOptions{true, true}));
    EXPECT_EQ(t.fieldByName("Name").asString(), "O-Brien");
    EXPECT_TRUE(t.locate("Name", "TV_", LocateOptions{false, true}));
    EXPECT_EQ(t.fieldByName("Name").asString(), "TV_SV");
}

} // namespace
