/*
 * Checks how addresses are built from text, host and port, what a failed lookup or a refused port
 * leaves behind, and how HostLookup answers without holding its caller. Tables of cases run
 * through one loop, with SCOPED_TRACE naming the case that failed. LogCapture collects log lines,
 * so the tests can tell a failure that is logged from one that is silent. The name lookups go
 * through the machine's own resolver, which has to know localhost; the last test runs under a
 * resolver that does not answer.
 */
#include "network/Address.h"

#include "network/tests/SilentResolver.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace KIV::Network;
using namespace KIV::Network::Testing;
using KIV::Core::String;
using KIV::Core::Testing::LogCapture;

TEST(Address, UsageExample)
{
    Address server("127.0.0.1", 8080);
    EXPECT_EQ(std::string(server.GetHost().CString()), "127.0.0.1");
    EXPECT_EQ(server.GetPort(), 8080);
    EXPECT_TRUE(server.IsIPv4());

    Address same(String("127.0.0.1:8080"));
    EXPECT_TRUE(same == server);
    // Changing the port alone is enough to make two addresses differ.
    same.SetPort(81);
    EXPECT_TRUE(same != server);
}

TEST(Address, FromText)
{
    struct Case
    {
        const char* text;
        const char* host;
        int port;
        bool ipv4;
    };
    // The .invalid domain is reserved and never resolves, so that row shows a failed host lookup
    // with the port still set. Without a colon neither part is set.
    const Case cases[] = {
        {"127.0.0.1:8000", "127.0.0.1", 8000, true},
        {"localhost:80", "127.0.0.1", 80, true},
        {"127.0.0.1", "0.0.0.0", 0, false},  // no ":": the zero address
        {"", "0.0.0.0", 0, false},
        {"no-such-host.invalid:99", "0.0.0.0", 99, false},  // zero apart from the port
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Address address{String(c.text)};
        EXPECT_EQ(std::string(address.GetHost().CString()), c.host);
        EXPECT_EQ(address.GetPort(), c.port);
        EXPECT_EQ(address.IsIPv4(), c.ipv4);
    }
}

TEST(Address, OnlyTheFirst255CharactersCount)
{
    // 9 characters and 246 spaces make 255, so the cut falls just before the colon and the
    // constructor finds none.
    std::string text = "127.0.0.1" + std::string(246, ' ') + ":8000";  // the ":" is character 256
    Address address{String(text.c_str())};
    EXPECT_FALSE(address.IsIPv4());
    EXPECT_EQ(address.GetPort(), 0);
}

TEST(Address, FailedLookupLeavesTheAddress)
{
    Address address("127.0.0.1", 5);
    EXPECT_FALSE(address.SetHost("no-such-host.invalid"));
    EXPECT_EQ(std::string(address.GetHost().CString()), "127.0.0.1");
    EXPECT_EQ(address.GetPort(), 5);
    // A new host keeps the port, as SetHost writes just the family and the address.
    EXPECT_TRUE(address.SetHost("127.0.0.2"));
    EXPECT_EQ(address.GetPort(), 5);
}

// A port outside 0 to 65535 would wrap to another when cut to 16 bits: the address is
// refused instead, with one line.
TEST(Address, PortOutOfRangeIsRefused)
{
    struct Case
    {
        const char* name;
        Address (*make)();
    };
    // The ways in are both constructors and SetPort itself. 65536 + 80 is the telling value: cut
    // to 16 bits it would pass for port 80.
    const Case cases[] = {
        {"65536", [] { return Address("127.0.0.1", 65536 + 80); }},
        {"-1", [] { return Address("127.0.0.1", -1); }},
        {"text", [] { return Address(String("127.0.0.1:65616")); }},
        {"SetPort", [] {
             Address address("127.0.0.1", 80);
             EXPECT_FALSE(address.SetPort(1 << 20));
             return address;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so the count of one line belongs to that case alone.
        LogCapture capture;
        const Address address = c.make();
        EXPECT_FALSE(address.IsIPv4());
        EXPECT_EQ(address.GetPort(), 0);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].text.find("is not one of 0 to 65535; the address is refused"), std::string::npos);
    }
    // Both ends of the range, 0 and 65535, are valid and log nothing.
    LogCapture capture;
    Address bound("127.0.0.1", 0);
    EXPECT_TRUE(bound.SetPort(65535));
    EXPECT_TRUE(bound.IsIPv4());
    EXPECT_EQ(bound.GetPort(), 65535);
    EXPECT_TRUE(capture.lines.empty());
}

TEST(Address, DefaultIsZero)
{
    Address address;
    EXPECT_FALSE(address.IsIPv4());
    EXPECT_EQ(address.GetPort(), 0);
    EXPECT_EQ(std::string(address.GetHost().CString()), "0.0.0.0");
}

TEST(Address, EqualityIgnoresFamily)
{
    // Built by hand because SetHost would fill in the family; with family 0 it must still equal
    // the resolved address.
    sockaddr_in raw = {};
    raw.sin_family = 0;
    raw.sin_port = htons(7);
    raw.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address fromRaw(raw);
    Address resolved("127.0.0.1", 7);
    EXPECT_TRUE(fromRaw == resolved);
    EXPECT_EQ(fromRaw.GetSocketAddress()->sin_family, 0);
}

TEST(Address, Resolution)
{
    std::vector<String> found;
    EXPECT_TRUE(ResolveHost("127.0.0.1", found));
    // Exactly one entry: the lookup asks for a single socket type and drops repeated addresses.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::string(found[0].CString()), "127.0.0.1");

    KIV::Core::Testing::LogCapture capture;
    std::vector<String> none;
    EXPECT_FALSE(ResolveHost("no-such-host.invalid", none));
    EXPECT_TRUE(none.empty());
    // ResolveHost leaves reporting to its caller, whereas GetLocalIPAddresses logs its own
    // failures.
    EXPECT_TRUE(capture.lines.empty());

    // The local host name resolves on any machine that can run these tests; when it does not,
    // the failure is logged.
    std::vector<String> local;
    if (GetLocalIPAddresses(local)) {
        EXPECT_FALSE(local.empty());
    } else {
        EXPECT_TRUE(capture.Contains("Unable to determine local ip address"));
    }
}

TEST(Address, Loopback)
{
    struct Case
    {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {{"127.0.0.1", true}, {"127.255.0.9", true}, {"128.0.0.1", false}, {"10.0.0.127", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(Address(c.host, 1).IsLoopback(), c.loopback);
    }
}

// A dotted address needs no lookup; a name is answered on the lookup's own thread.
TEST(HostLookup, AnswersWithoutTheCallerWaiting)
{
    struct Case
    {
        const char* name;
        HostLookup::Progress end;
        const char* host;
    };
    const Case cases[] = {
        {"127.0.0.2", HostLookup::LOOKUP_DONE, "127.0.0.2"},
        {"localhost", HostLookup::LOOKUP_DONE, "127.0.0.1"},
        {"no-such-host.invalid", HostLookup::LOOKUP_FAILED, "0.0.0.0"},
        {"", HostLookup::LOOKUP_FAILED, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostLookup lookup;
        Address address;
        // Set before the lookup to show that Wait leaves the port alone, whether the lookup
        // succeeds or fails.
        address.SetPort(80);
        // Begin fails here for the empty name alone. A name that does not exist still starts a
        // lookup, and its failure comes out of Wait.
        EXPECT_EQ(lookup.Begin(c.name), c.name[0] != '\0');
        // The 10 seconds are an upper limit; Wait returns as soon as the answer is there.
        EXPECT_EQ(lookup.Wait(address, 10000), c.end);
        EXPECT_EQ(std::string(address.GetHost().CString()), c.host);
        EXPECT_EQ(address.GetPort(), 80);
        EXPECT_EQ(address.IsIPv4(), c.end == HostLookup::LOOKUP_DONE);
    }
}

// Lookups a name server never answers: each stays pending without holding its caller, they
// are let go at once, and past MAX_RUNNING no more threads are taken for them.
TEST(HostLookup, ANameServerThatNeverAnswers)
{
    RunWithSilentResolver([](SilentResolver& resolver) {
        // A sanity bound only, far under the 20 s this resolver holds a lookup.
        const auto call = std::chrono::seconds(1);
        std::vector<std::unique_ptr<HostLookup>> lookups;
        // Takes up all the places, so that the next name needing a thread is refused.
        for (int i = 0; i < HostLookup::MAX_RUNNING; ++i) {
            lookups.push_back(std::make_unique<HostLookup>());
            ASSERT_TRUE(lookups.back()->Begin(SILENT_NAME));
        }
        ASSERT_TRUE(resolver.WaitForQuery());
        Address address;
        // Poll is Wait with 0 milliseconds. Neither call may touch the address while the lookup is
        // pending.
        EXPECT_EQ(lookups[0]->Poll(address), HostLookup::LOOKUP_PENDING);
        EXPECT_EQ(lookups[0]->Wait(address, 50), HostLookup::LOOKUP_PENDING);
        EXPECT_FALSE(address.IsIPv4());

        LogCapture capture;
        HostLookup refused;
        EXPECT_FALSE(refused.Begin(SILENT_NAME));
        // A refused Begin leaves no answer behind, so Poll reports failure rather than a lookup
        // that would stay pending for ever.
        EXPECT_EQ(refused.Poll(address), HostLookup::LOOKUP_FAILED);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].text, "Address: 16 host-name lookups are still under way; scores.relprst.test is not looked up.\n");
        // A dotted address takes no thread, so it is still answered.
        EXPECT_TRUE(refused.Begin("127.0.0.3"));
        // No waiting is needed: Begin has already finished the answer for a dotted address.
        EXPECT_EQ(refused.Poll(address), HostLookup::LOOKUP_DONE);

        const auto started = std::chrono::steady_clock::now();
        // Destroys the lookups while their threads are still held by the resolver. Had the threads
        // been joined rather than detached, this would last until the resolver gave up.
        lookups.clear();
        EXPECT_LT(std::chrono::steady_clock::now() - started, call);
    });
}
