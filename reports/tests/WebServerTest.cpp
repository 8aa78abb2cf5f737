/*
 * Checks that TWebServer writes URL, HostDir, User and DialUpEntry as semicolon-separated text and
 * reads the same values back. UseDialUp is set in every case, and the expected text ends in 1 for
 * it.
 */
#include "reports/WebServer.h"

#include <gtest/gtest.h>

TEST(WebServerText, WrittenAndReadBack)
{
    struct Case
    {
        const char *name;
        QString url, dir, user, dialUp;
        QString text;
    };
    // In the second and third cases a value holds the separator. The expected text puts only that
    // value in double quotes, and reading it back must give it whole.
    const std::vector<Case> cases = {
        {"plain", "ftp.example.org", "/erg", "ol", "", "ftp.example.org;/erg;ol;;;1"},
        {"separator in the address", "ftp://host/dir;type=i", "/erg", "ol", "", "\"ftp://host/dir;type=i\";/erg;ol;;;1"},
        {"separator in the user", "host", "", "a;b", "Einwahl", "host;;\"a;b\";;Einwahl;1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWebServer server;
        server.URL = c.url;
        server.HostDir = c.dir;
        server.User = c.user;
        server.DialUpEntry = c.dialUp;
        server.UseDialUp = true;
        EXPECT_EQ(server.ToText(), c.text);
        TWebServer back;
        // The text is read back into a fresh object, so no field can come from a leftover value.
        ASSERT_TRUE(back.FromText(server.ToText()));
        EXPECT_EQ(back.URL, c.url);
        EXPECT_EQ(back.HostDir, c.dir);
        EXPECT_EQ(back.User, c.user);
        EXPECT_EQ(back.DialUpEntry, c.dialUp);
        EXPECT_TRUE(back.UseDialUp);
    }
}
