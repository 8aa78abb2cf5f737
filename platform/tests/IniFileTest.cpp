/*
 * Checks that IniFile reads typed values with defaults for text it does not accept, matches
 * section and key names without regard to letter case, writes changes back while keeping every
 * untouched line, and stores text as Windows-1252 with CRLF line ends. Each test writes raw bytes
 * through the fixture's store, opens an IniFile on that path, then checks what it reads or what
 * stored() gives back afterwards. Changes reach the disk through UpdateFile or, as several tests
 * rely on, when the IniFile goes out of scope. The failure tests remove the folder or cap the file
 * size to show that a failed write keeps the old file and the Modified flag.
 */
#include "platform/IniFile.h"
#include "platform/Win1252.h"

#include "testing/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

// Each test gets its own TempHome, and all three helpers work on the one file test.ini inside it.
class IniFileTest : public ::testing::Test
{
protected:
    QString path() const { return home.file("test.ini"); }
    void store(const QByteArray &bytes) { writeFileBytes(path(), bytes); }
    QByteArray stored() const { return readFileBytes(path()); }

    TempHome home;
};

} // namespace

TEST_F(IniFileTest, ReadingRules)
{
    // The values are chosen around the edges: spaces round a number, a number too big for int, a
    // hex form, a key given twice in two letter cases.
    store("[General]\r\n"
          "Int=42\r\n"
          "Neg= -7 \r\n"
          "Plus=+3\r\n"
          "Text=  hello world  \r\n"
          "NotInt=12abc\r\n"
          "Empty=\r\n"
          "Big=99999999999\r\n"
          "Hex=$1F\r\n"
          "BoolTwo=2\r\n"
          "BoolZero=0\r\n"
          "BoolText=yes\r\n"
          "Comma=12,5\r\n"
          "Point=12.5\r\n"
          "Both=1.234,5\r\n"
          "Exp=1E3\r\n"
          "Inf=inf\r\n"
          "Twice=first\r\n"
          "twice=second\r\n");
    const IniFile ini(path());

    struct IntCase { const char *key; int def; int expected; };
    // Section "general" and key "INT" still find [General] and Int. The whole value must be a
    // decimal int: "12abc", "$1F", an empty value and 99999999999 (beyond int range) all give the
    // default, while " -7 " is read after trimming and "+3" is taken.
    const std::vector<IntCase> ints = {
        {"Int", 0, 42},     {"Neg", 0, -7},    {"Plus", 0, 3},       {"NotInt", 5, 5}, {"Empty", 5, 5},
        {"Big", 5, 5},      {"Hex", 5, 5},     {"Missing", 9, 9},    {"INT", 0, 42},   {"Text", -1, -1},
    };
    for (const auto &c : ints)
        EXPECT_EQ(ini.ReadInteger("general", c.key, c.def), c.expected) << c.key;

    struct BoolCase { const char *key; bool def; bool expected; };
    // Any nonzero integer is true, including -7 from Neg; 0 is false; text like "yes" gives back
    // whichever default was passed.
    const std::vector<BoolCase> bools = {
        {"BoolTwo", false, true}, {"BoolZero", true, false}, {"BoolText", true, true},
        {"BoolText", false, false}, {"Missing", true, true}, {"Neg", false, true},
    };
    for (const auto &c : bools)
        EXPECT_EQ(ini.ReadBool("GENERAL", c.key, c.def), c.expected) << c.key;

    struct FloatCase { const char *key; double expected; };
    // Comma and point are both taken as the decimal separator, but "1.234,5" with both gives the
    // default; "1E3" reads as 1000, "inf" is refused, and an integer value reads as a float.
    const std::vector<FloatCase> floats = {
        {"Comma", 12.5}, {"Point", 12.5}, {"Both", -1}, {"Exp", 1000}, {"Inf", -1},
        {"Text", -1},    {"Empty", -1},   {"Int", 42},  {"Missing", -1},
    };
    for (const auto &c : floats)
        EXPECT_DOUBLE_EQ(ini.ReadFloat("General", c.key, -1), c.expected) << c.key;

    // ReadString trims the spaces round the value.
    EXPECT_EQ(ini.ReadString("General", "Text", "x"), "hello world");
    // A key present with an empty value gives "", not the default.
    EXPECT_EQ(ini.ReadString("General", "Empty", "x"), "");
    EXPECT_EQ(ini.ReadString("General", "Missing", "x"), "x");
    EXPECT_EQ(ini.ReadString("Nowhere", "Int", "x"), "x");
    // Twice and twice are one name; the first line in the section wins.
    EXPECT_EQ(ini.ReadString("General", "TWICE", "x"), "first");
}

TEST_F(IniFileTest, RectForms)
{
    // Four bracket styles plus bare numbers, then values with too few, empty or over-long fields.
    store("[W]\r\n"
          "Square=[1,2,3,4]\r\n"
          "Round=(5,6,7,8)\r\n"
          "Curly={ 9 , 10 , 11 , 12 }\r\n"
          "Bare=13,14,15,16\r\n"
          "Short={5,6,x}\r\n"
          "Partial=[1,,3]\r\n"
          "Long=[12345678901,2,3,4]\r\n"
          "Garbage=abc\r\n");
    const IniFile ini(path());
    const QRect def(0, 0, 10, 10);
    struct Case { const char *key; QRect expected; };
    // Fields that parse fill the rect from the left and the rest keep def's values: {5,6,x} gives
    // (5,6,10,10); in [1,,3] the empty field gives 0, so (1,0,3,10). The eleven-digit 12345678901
    // is kept to its first ten digits, 1234567890.
    const std::vector<Case> cases = {
        {"Square", QRect(1, 2, 3, 4)},  {"Round", QRect(5, 6, 7, 8)},     {"Curly", QRect(9, 10, 11, 12)},
        {"Bare", QRect(13, 14, 15, 16)}, {"Short", QRect(5, 6, 10, 10)},  {"Partial", QRect(1, 0, 3, 10)},
        {"Long", QRect(1234567890, 2, 3, 4)}, {"Garbage", def},          {"Missing", def},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadRect("w", c.key, def), c.expected) << c.key;
    // A default that is not a valid rect comes back unchanged.
    EXPECT_EQ(ini.ReadRect("W", "Missing", QRect(-1, -1, -1, -1)), QRect(-1, -1, -1, -1));
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLine)
{
    // Hand-written content an IniFile must leave alone: a leading comment, a key with spaces round
    // it, a comment and a blank line inside a section, and a value with backslashes.
    const QByteArray before = "; written by hand\r\n"
                              "[General]\r\n"
                              "Language=3\r\n"
                              "  Unknown = keep me  \r\n"
                              "; a comment inside\r\n"
                              "\r\n"
                              "[TPXKatForm]\r\n"
                              "Work=[1,2,3,4]\r\n"
                              "[Remote]\r\n"
                              "Dir=\\\\server\\share\r\n";
    store(before);
    {
        IniFile ini(path());
        // The existing line is rewritten in place, keeping the file's spelling "Language".
        ini.WriteInteger("GENERAL", "language", 1);   // existing key, other letter case
        // The expected bytes show the new key placed after the section's last non-blank line,
        // before the blank line that ends it.
        ini.WriteString("General", "NewKey", "new");  // new key in an existing section
        // A new section goes at the end of the file after a blank line.
        ini.WriteBool("Printer", "SelDiscipline", true); // new section
        // Writing the value already there leaves the line as it was.
        ini.WriteString("Remote", "Dir", "\\\\server\\share"); // same value: no change
        ASSERT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(stored(), QByteArray("; written by hand\r\n"
                                   "[General]\r\n"
                                   "Language=1\r\n"
                                   "  Unknown = keep me  \r\n"
                                   "; a comment inside\r\n"
                                   "NewKey=new\r\n"
                                   "\r\n"
                                   "[TPXKatForm]\r\n"
                                   "Work=[1,2,3,4]\r\n"
                                   "[Remote]\r\n"
                                   "Dir=\\\\server\\share\r\n"
                                   "\r\n"
                                   "[Printer]\r\n"
                                   "SelDiscipline=1\r\n"));
}

TEST_F(IniFileTest, WindowsAnsiBytesAndLineEnds)
{
    // The bytes hold Windows-1252 letters and LF-only line ends.
    store("[Event]\nName=L\xe4uferl\xf6sung \x80\n"); // LF only, as some editors leave it
    {
        IniFile ini(path());
        EXPECT_EQ(ini.ReadString("Event", "Name", ""), QStringLiteral("L\u00e4uferl\u00f6sung \u20ac"));
        ini.WriteString("Event", "Club", QStringLiteral("M\u00fcller & S\u00f6hne"));
    }
    // The rewritten file has CRLF on every line, including the ones that were not changed.
    EXPECT_EQ(stored(), QByteArray("[Event]\r\nName=L\xe4uferl\xf6sung \x80\r\nClub=M\xfcller & S\xf6hne\r\n"));
}

TEST_F(IniFileTest, LineBreakInValueStaysOnOneLine)
{
    {
        IniFile ini(path());
        // Each CR and each LF in a written value becomes a space, so "one\r\n[Injected]\nKey=1"
        // reads back as "one  [Injected] Key=1" and opens no new section.
        ini.WriteString("Event", "Name", "one\r\n[Injected]\nKey=1");
    }
    const IniFile ini(path());
    EXPECT_FALSE(ini.SectionExists("Injected"));
    EXPECT_EQ(ini.ReadString("Event", "Name", ""), "one  [Injected] Key=1");
}

TEST_F(IniFileTest, SectionsKeysAndErase)
{
    // [A] and [a] name one section, and x and X one key within it.
    store("[A]\r\nx=1\r\ny=2\r\nX=3\r\n\r\n[B]\r\nz=1\r\n[a]\r\nw=4\r\n[C]\r\nc=1\r\n");
    IniFile ini(path());
    // Each section name is listed once, in the spelling and place of its first block.
    EXPECT_EQ(ini.ReadSections(), QStringList({"A", "B", "C"}));
    // Only the first block counts, and the later X is dropped as a repeat of x.
    EXPECT_EQ(ini.ReadSection("a"), QStringList({"x", "y"}));
    EXPECT_TRUE(ini.SectionExists("b"));
    EXPECT_TRUE(ini.ValueExists("B", "Z"));
    EXPECT_FALSE(ini.ValueExists("B", "x"));
    EXPECT_TRUE(ini.ReadSection("Missing").isEmpty());

    // The expected bytes show EraseSection removing both the [A] and the [a] block, with A's
    // trailing blank line.
    ini.DeleteKey("A", "Y");
    ini.EraseSection("A");
    EXPECT_FALSE(ini.SectionExists("A"));
    // Modified stays true until UpdateFile has written the changes.
    EXPECT_TRUE(ini.Modified());
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(stored(), QByteArray("[B]\r\nz=1\r\n[C]\r\nc=1\r\n"));
}

// Lookups go through an index of the lines: every write that adds or removes
// lines must leave each name finding the line it found before, or the one
// that now counts.
TEST_F(IniFileTest, LookupsFollowEveryChangeOfTheLines)
{
    // Names with non-ASCII letters, to show that case-insensitive matching covers them too.
    store(Win1252::encode(QStringLiteral("[A]\r\nx=1\r\nX=3\r\n\r\n[B]\r\nz=1\r\n[a]\r\nw=4\r\n[Über]\r\nöl=5\r\n")));
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("a", "X", "-"), "1");
    EXPECT_EQ(ini.ReadString("ÜBER", "ÖL", "-"), "5");
    EXPECT_FALSE(ini.ValueExists("A", "w")); // only the first [A] counts

    ini.WriteInteger("A", "new", 7);   // a line inside the first section: later lines move
    EXPECT_EQ(ini.ReadString("B", "z", "-"), "1");
    EXPECT_EQ(ini.ReadString("über", "öl", "-"), "5");
    EXPECT_EQ(ini.ReadString("A", "NEW", "-"), "7");

    ini.DeleteKey("A", "x");           // the second x of the section counts now
    EXPECT_EQ(ini.ReadString("A", "x", "-"), "3");
    // A new section at the end; the next write, with "c" in lower case, finds it instead of adding
    // a second one.
    ini.WriteInteger("C", "c", 9);     // a new section at the end
    ini.WriteInteger("c", "d", 10);
    EXPECT_EQ(ini.ReadString("C", "C", "-"), "9");
    EXPECT_EQ(ini.ReadString("C", "D", "-"), "10");
    ini.EraseSection("a");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_EQ(ini.ReadString("B", "z", "-"), "1");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(stored(), Win1252::encode(QStringLiteral("[B]\r\nz=1\r\n[Über]\r\nöl=5\r\n\r\n[C]\r\nc=9\r\nd=10\r\n")));
}

TEST_F(IniFileTest, SectionValuesKeepTheFirstOfEachNameInFileOrder)
{
    // Two blocks [Ü] and [ü], repeated key names in other letter cases, and a commented-out key.
    store(Win1252::encode(QStringLiteral("[Ü]\r\nÄrger=1\r\nzahl=2\r\n; ärger=0\r\nÄRGER=3\r\nZahl=4\r\nÖl=5\r\n[ü]\r\nöl=6\r\nneu=7\r\n"
          "[Other]\r\nÄrger=8\r\n")));
    const IniFile ini(path());
    using Pairs = QList<std::pair<QString, QString>>;
    // Only the first block gives pairs, only the first of each name, in the file's spelling:
    // ÄRGER=3 and Zahl=4 are dropped, the comment is skipped, and öl and neu from [ü] are not
    // included.
    EXPECT_EQ(ini.ReadSectionValues("ü"), Pairs({{"Ärger", "1"}, {"zahl", "2"}, {"Öl", "5"}}));
    EXPECT_EQ(ini.ReadSections(), QStringList({"Ü", "Other"}));
    EXPECT_TRUE(ini.ReadSectionValues("Missing").isEmpty());
}

TEST_F(IniFileTest, MissingFileAndEmptyName)
{
    {
        IniFile ini(path());
        // A missing file reads as empty: every read gives its default.
        EXPECT_EQ(ini.ReadInteger("General", "WKI", 7), 7);
        // With no changes, UpdateFile reports success and creates no file.
        EXPECT_TRUE(ini.UpdateFile()); // nothing to write: no file appears
    }
    EXPECT_FALSE(QFileInfo::exists(path()));

    // With an empty file name, writes are taken and UpdateFile succeeds, yet nothing is written
    // into the home folder.
    IniFile none(QString{});
    none.WriteInteger("Event", "ZT", 1);
    EXPECT_TRUE(none.UpdateFile());
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(IniFileTest, ReplacesTheFileWholeAndLeavesNoTemporaryFiles)
{
    store("[General]\r\nA=1\r\n");
    {
        IniFile ini(path());
        ini.WriteInteger("General", "A", 2);
    }
    // No other file is left beside test.ini after the write.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList({"test.ini"}));
    EXPECT_EQ(stored(), QByteArray("[General]\r\nA=2\r\n"));
}

TEST_F(IniFileTest, FailedWriteKeepsTheOldFileAndReportsIt)
{
    // The folder is removed after the write is queued, so UpdateFile has nowhere to write.
    const QString folder = home.file("gone");
    QDir().mkpath(folder);
    IniFile ini(folder + "/x.ini");
    ini.WriteInteger("General", "A", 1);
    QDir(folder).removeRecursively();
    EXPECT_FALSE(ini.UpdateFile());
    // Modified stays true after a failed write, so the changes are still pending.
    EXPECT_TRUE(ini.Modified());
}

// A write that comes up short (a full disk; here a file size limit) must not
// put the cut-off file in place of the old one.
TEST_F(IniFileTest, ShortWriteKeepsTheOldFileWhole)
{
    const QByteArray old = "[General]\r\nA=1\r\n";
    store(old);
    IniFile ini(path());
    // 50 lines of at least 40 characters make the new file larger than 2000 bytes, far past the
    // 100-byte limit below.
    for (int i = 0; i < 50; ++i)
        ini.WriteString("Lines", QStringLiteral("Key%1").arg(i), QString(40, 'x'));
    // Without ignoring SIGXFSZ, going past the file size limit would kill the test process instead
    // of making the write fail.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tiny = previous;
    tiny.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &tiny);
    const bool written = static_cast<bool>(ini.UpdateFile());
    // The limit is put back before any check, so a failed check does not leave later writes
    // capped.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(written);
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(stored(), old);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList({"test.ini"}));
    // Once the limit is lifted, the same pending changes are written in full.
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_GT(stored().size(), 2000);
}

TEST_F(IniFileTest, FloatWrittenWithSystemSeparatorAndReadBack)
{
    {
        IniFile ini(path());
        // The expected bytes show a comma as the separator and no trailing zeros: 46000.25 becomes
        // "46000,25", and 0 stays "0".
        ini.WriteFloat("Event", "ZTDate", 46000.25);
        ini.WriteFloat("Event", "Zero", 0);
        ini.WriteFloat("Event", "Fee", 12.5);
    }
    EXPECT_EQ(stored(), QByteArray("[Event]\r\nZTDate=46000,25\r\nZero=0\r\nFee=12,5\r\n"));
    const IniFile ini(path());
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Event", "ZTDate", -1), 46000.25);
}
