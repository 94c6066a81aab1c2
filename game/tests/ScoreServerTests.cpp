// The score client without a network: the user id from the name and the adapters' addresses,
// and the server's address from the environment. The requests themselves are tested against
// a real score server in tests/net/.
#include "game/score/ScoreServer.h"

#include "game/score/ScoreStatistics.h"

#include "core/tests/LogCapture.h"
#include "system/OSLayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using KIV::Core::String;

namespace
{

// The adapter source is a plain function pointer and can carry no state, so the fake reads its
// answer from these two variables. SetUp and TearDown leave them alone: a test that asks for a
// user id sets both first, or it sees what an earlier test left.
std::vector<HardwareAddress> adapters;
bool readable = true;

bool FakeAdapters(std::vector<HardwareAddress>& out)
{
    // Appends to the caller's list and keeps what is already there. The addresses go in whatever
    // the result says, so a failed read is staged with readable false and an empty list.
    out.insert(out.end(), adapters.begin(), adapters.end());
    return readable;
}

class ScoreServerOffline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScoreServer::SetAdapterSource(&FakeAdapters);
        previousName = ScoreStatistics::GetPlayerName();
    }
    // Adapter source, player name and environment variable are process-wide, so each is put back
    // or cleared here to keep one test from steering the next.
    void TearDown() override
    {
        ScoreServer::SetAdapterSource(nullptr);
        ScoreStatistics::SetPlayerName(previousName);
        unsetenv(ScoreServer::ADDRESS_VARIABLE);
    }
    String previousName;
};

// Copies to std::string so that EXPECT_EQ compares the texts by content and can print both lists
// when they differ.
std::vector<std::string> Texts(const std::vector<String>& strings)
{
    std::vector<std::string> texts;
    for (const String& s : strings) {
        texts.push_back(s.CString());
    }
    return texts;
}

}

TEST_F(ScoreServerOffline, UsageExample)
{
    ScoreStatistics::SetPlayerName(String("Ann"));
    // Each byte gives two upper-case digits with its leading zero, so 0x0A adds "0A" and an
    // adapter adds twelve digits, with no separator.
    adapters = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}};
    readable = true;
    // md5("Ann0011223344550A0B0C0D0E0F")
    EXPECT_STREQ(ScoreServer::GetUserId().CString(), "ee6d69a7a6b1c9bc917fb084fa1b3b8c");
}

TEST_F(ScoreServerOffline, TheUserIdIsTheDigestOfTheNameAndEveryAddress)
{
    struct Case
    {
        const char* name;
        const char* player;
        std::vector<HardwareAddress> adapters;
        bool readable;
        std::vector<std::string> listed;  // what GetAdapterAddresses appends
        const char* uid;
    };
    const Case cases[] = {
        {"two adapters in order", "Ann", {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}}, true,
         {"001122334455", "0A0B0C0D0E0F"}, "ee6d69a7a6b1c9bc917fb084fa1b3b8c"},
        // The placeholder is never hashed: the digest is of the name alone.
        {"an unreadable list", "Ann", {}, false, {"00:00:00:00:00:00"}, "82e335f7ac0e0e412b2ae15abe662110"},
        {"no adapter at all", "Ann", {}, true, {"00:00:00:00:00:00"}, "82e335f7ac0e0e412b2ae15abe662110"},
        {"no name, no adapters", "", {}, false, {"00:00:00:00:00:00"}, "d41d8cd98f00b204e9800998ecf8427e"},
        // md5("Ann Lee" + "FFEEDDCCBBAA")
        {"upper-case digits", "Ann Lee", {{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}}, true, {"FFEEDDCCBBAA"},
         "d23d9a297929c5607aeb01647f31db39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreStatistics::SetPlayerName(String(c.player));
        adapters = c.adapters;
        readable = c.readable;
        std::vector<String> listed;
        // False for a failed read and for an empty list alike. The placeholder is appended in both
        // cases, so only the result tells it from a real address.
        EXPECT_EQ(ScoreServer::GetAdapterAddresses(listed), c.readable && !c.adapters.empty());
        EXPECT_EQ(Texts(listed), c.listed);
        EXPECT_STREQ(ScoreServer::GetUserId().CString(), c.uid);
    }
}

TEST_F(ScoreServerOffline, TheServerComesFromTheEnvironment)
{
    struct Case
    {
        const char* setting;  // null: unset
        const char* address;
    };
    // Unset and empty both fall back to the local default. A missing final slash is added, as for
    // port 41234, and one already there is not doubled.
    const Case cases[] = {
        {nullptr, "http://127.0.0.1:8080/"},
        {"", "http://127.0.0.1:8080/"},
        {"http://scores.example:9000/", "http://scores.example:9000/"},
        {"http://127.0.0.1:41234", "http://127.0.0.1:41234/"},
        {"http://example.org/relprst/", "http://example.org/relprst/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting) {
            // The final 1 overwrites; with 0 the value from the row before would stay.
            setenv(ScoreServer::ADDRESS_VARIABLE, c.setting, 1);
        } else {
            unsetenv(ScoreServer::ADDRESS_VARIABLE);
        }
        EXPECT_STREQ(ScoreServer::GetServerAddress().CString(), c.address);
    }
}

TEST_F(ScoreServerOffline, AnAddressThatIsNotHTTPStartsNothing)
{
    for (const char* setting : {"ftp://127.0.0.1:21/", "file:///tmp/scores", "no protocol at all"}) {
        SCOPED_TRACE(setting);
        setenv(ScoreServer::ADDRESS_VARIABLE, setting, 1);
        // A new capture for each address, so a message logged for an earlier one cannot satisfy
        // the check below.
        KIV::Core::Testing::LogCapture log;
        EXPECT_FALSE(ScoreServer::SubmitScore(nullptr));
        EXPECT_FALSE(ScoreServer::FetchScores(nullptr));
        EXPECT_FALSE(ScoreServer::IsSubmitPending());
        EXPECT_FALSE(ScoreServer::IsFetchPending());
        // One message from either call is enough here; the check does not tell which of them
        // logged it.
        EXPECT_TRUE(log.Contains("is not an http:// address")) << setting;
    }
}
