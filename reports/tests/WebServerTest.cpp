#include "reports/WebServer.h"

#include <gtest/gtest.h>

TEST(WebServer, TextFormRoundTrip)
{
    struct Case
    {
        const char *name;
        TWebServer server;
        const char *text; // expected text form, nullptr: only the round trip counts
    };
    const std::vector<Case> cases = {
        {"plain", {"ftp.lauf.de", "www/erg", "verein", "", "", false}, "ftp.lauf.de;www/erg;verein;;;0"},
        {"dial-up kept", {"h", "d", "u", "", "T-Online", true}, "h;d;u;;T-Online;1"},
        {"semicolon", {"h", "a;b", "u;v", "", "", false}, "h;\"a;b\";\"u;v\";;;0"},
        {"leading quote", {"\"h", "d\"x", "\"a\";\"", "", "", false}, nullptr},
        {"empty", {"", "", "", "", "", false}, ";;;;;0"},
    };
    for (const Case &c : cases) {
        const QString text = c.server.ToText();
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
        TWebServer back;
        EXPECT_TRUE(back.FromText(text)) << c.name;
        EXPECT_EQ(back, c.server) << c.name << ": " << text.toStdString();
    }
}

TEST(WebServer, ReadsFilesOfEarlierVersions)
{
    TWebServer server;
    EXPECT_TRUE(server.FromText("ftp.x.de;dir;user;pw;Eintrag;2"));
    EXPECT_EQ(server.Password, "pw");
    EXPECT_EQ(server.DialUpEntry, "Eintrag");
    EXPECT_FALSE(server.UseDialUp); // any sixth value but "1" is false
    TWebServer unchanged;
    unchanged.URL = "x";
    EXPECT_TRUE(unchanged.FromText(QString()));
    EXPECT_EQ(unchanged.URL, "x");
}
