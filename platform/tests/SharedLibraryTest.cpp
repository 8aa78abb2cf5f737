/*
 * Checks that opening a shared library either fills every requested symbol slot or fails with
 * every slot null and an error naming the missing library or symbol. It also checks that the
 * database server and transfer client libraries load only when first used. A SQLite run must leave
 * libpq.so.5 and libcurl.so.4 unloaded, a server run must load libpq.so.5, and building an
 * SmtpSend must load libcurl.so.4.
 */
#include "platform/Database.h"
#include "platform/NetTransfer.h"
#include "platform/SharedLibrary.h"
#include "platform/Table.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct OpenCase
{
    const char *soname;
    std::vector<const char *> names;
    bool loaded;
    // Empty in the successful case, where the message is not checked.
    const char *errorNames;   // the part of the message that says what is missing
};

TEST(SharedLibrary, OpensAndResolvesOrSaysWhatIsMissing)
{
    const std::vector<OpenCase> cases = {
        {"libc.so.6", {"strlen", "memcpy"}, true, ""},
        {"libpendrix-not-there.so.1", {"strlen"}, false, "libpendrix-not-there.so.1"},
        {"libc.so.6", {"strlen", "px_no_such_function"}, false, "px_no_such_function"},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.soname);
        // Slots start non-null (1), so a failure that leaves them untouched would still fail the
        // null check.
        std::vector<void *> addresses(c.names.size(), reinterpret_cast<void *>(1));
        std::vector<px::LibrarySymbol> symbols;
        for (size_t i = 0; i < c.names.size(); ++i)
            symbols.push_back({c.names[i], &addresses[i]});
        QString error;
        const bool ok = px::OpenSharedLibrary(c.soname, symbols, &error);
        EXPECT_EQ(ok, c.loaded);
        for (void *address : addresses)
            EXPECT_EQ(address != nullptr, c.loaded);
        if (!c.loaded) {
            EXPECT_TRUE(error.contains(QLatin1String(c.errorNames))) << error.toStdString();
        }
    }
}

// The client libraries of the server and of FTP and mail come in with their
// first use; a local competition goes without them.
class SharedLibraryUse : public ::testing::TestWithParam<Engine>
{
};

TEST_P(SharedLibraryUse, ClientLibrariesComeWithTheirFirstUseOnly)
{
    const bool local = GetParam() == Engine::Sqlite;
    // Whether a library is loaded is a per-process state, so an earlier test that loaded these
    // libraries would make the local expectation false.
    if (local && (px::SharedLibraryLoaded("libpq.so.5") || px::SharedLibraryLoaded("libcurl.so.4")))
        GTEST_SKIP() << "an earlier test of this process loaded them";
    TestDatabase data(GetParam());
    PX_REQUIRE_DATABASE(data);
    {
        Database &db = Database::open(data.name(), true);
        TableDef def;
        def.name = "Probe";
        def.integer("IdNr");
        def.primary({"IdNr"});
        db.createTable(def, 0);
        Table t(data.name(), "Probe");
        t.open();
        t.append();
        t.setValue("IdNr", 1);
        t.post();
        EXPECT_EQ(t.recordCount(), 1);
    }
    // The connection is closed before checking, so the check sees the state after all database
    // work is done.
    Database::closeAll(data.name());
    EXPECT_EQ(px::SharedLibraryLoaded("libpq.so.5"), !local);
    if (local) {
        EXPECT_FALSE(px::SharedLibraryLoaded("libcurl.so.4"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedLibraryUse, ::testing::Values(Engine::Sqlite, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine> &info) { return EngineName(info.param); });

TEST(SharedLibrary, TheTransferLibraryComesWithTheFirstTransfer)
{
    // Constructing the sender with an empty server and no messages is enough; nothing is sent.
    SmtpSend unused(TransferServer{}, {});
    EXPECT_TRUE(px::SharedLibraryLoaded("libcurl.so.4"));
}

} // namespace
