// The score client against the test score server on 127.0.0.1: the bytes of both requests as
// the server read them, the user id against md5sum of the name and the machine's adapter
// addresses, every kind of faulty answer ending in its message without a hang, one callback
// per request, and the exit's short wait for a score. Time-outs run on a clock the test
// moves; the waits below are for the server process only.
#include "game/score/ScoreServer.h"

#include "game/score/ScoreStatistics.h"
#include "game/tests/GameTestHost.h"
#include "game/tests/net/ScoreServerPeer.h"

#include "core/tests/LogCapture.h"
#include "network/tests/SilentResolver.h"
#include "pelvar/core/Element.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using KIV::Core::String;
using Pelvar::Core::ElementDocument;
using RELPRSTTesting::ScoreServerPeer;

namespace
{

double now = 1000.0;

double StandingClock()
{
    return now;
}

// For the exit's wait, which reads the clock until it has passed its limit.
double TickingClock()
{
    return now += 0.05;
}

std::vector<bool> heard;

void Hear(bool success)
{
    heard.push_back(success);
}

// A port of 127.0.0.1 nobody listens on: bound, then let go.
int RefusingPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

class ScoreClient : public RELPRSTTesting::GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        now = 1000.0;
        KIV::System::OSLayer::SetTimeSource(&StandingClock);
        heard.clear();
        ScoreStatistics::SetPlayerName(String("Ann Lee"));
        ScoreStatistics::Reset();
    }

    void TearDown() override
    {
        KIV::System::OSLayer::SetTimeSource(nullptr);
        ScoreServer::Shutdown();
        unsetenv(ScoreServer::ADDRESS_VARIABLE);
        GameFixture::TearDown();
    }

    void PointAt(const std::string& address) { setenv(ScoreServer::ADDRESS_VARIABLE, address.c_str(), 1); }

    bool IsPending() const { return ScoreServer::IsSubmitPending() || ScoreServer::IsFetchPending(); }

    // Frames until nothing is pending; false when the server has not answered in time.
    bool Pump(double seconds = 10.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (IsPending() && std::chrono::steady_clock::now() < deadline) {
            ScoreServer::Update();
            context->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !IsPending();
    }

    // Main menu, "High scores".
    void AskForTheTable()
    {
        ASSERT_TRUE(EventManager::LoadDocument(String("main_menu"), true));
        context->GetDocument(String("main_menu"))->GetElementById(String("scores"))->Click();
    }

    std::string Message()
    {
        ElementDocument* popup = context->GetDocument(String("popup"));
        Pelvar::Core::Element* message = popup ? popup->GetElementById(String("message")) : nullptr;
        return message ? message->GetInnerPML().CString() : "(no message box)";
    }

    bool IsClosable()
    {
        ElementDocument* popup = context->GetDocument(String("popup"));
        return popup && popup->GetElementById(String("button"));
    }

    std::vector<Pelvar::Core::Element*> TableRows()
    {
        std::vector<Pelvar::Core::Element*> rows;
        if (ElementDocument* table = context->GetDocument(String("high_scores"))) {
            table->GetElementsByTagName(rows, String("tr"));
        }
        return rows;
    }
};

}

TEST_F(ScoreClient, UsageExample)
{
    ScoreServerPeer peer;
    ASSERT_NE(peer.port, 0) << "the test score server did not start";
    PointAt(peer.Address());

    // A finished game: its score goes to the server.
    ScoreStatistics::Add(String("child"), 3, true);
    ScoreStatistics::StopClock();
    ASSERT_TRUE(ScoreServer::SubmitScore(&Hear));
    ASSERT_TRUE(Pump());
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_NE(peer.Store().find("\"name\": \"Ann Lee\""), std::string::npos) << peer.Store();

    // "High scores": a box without a button while the server is asked, then the table in
    // the game's own document, the player's row marked by the server.
    AskForTheTable();
    EXPECT_FALSE(IsOpen("main_menu"));
    EXPECT_EQ(Message(), "Contacting server ...");
    EXPECT_FALSE(IsClosable());
    ASSERT_TRUE(Pump());
    EXPECT_FALSE(IsOpen("popup"));
    const std::vector<Pelvar::Core::Element*> rows = TableRows();
    ASSERT_EQ(rows.size(), 2u);  // the heading and the one score
    EXPECT_TRUE(rows[1]->IsClassSet(String("mine")));
    EXPECT_NE(std::string(rows[1]->GetInnerPML().CString()).find("Ann Lee"), std::string::npos);

    // Back: the main menu again.
    context->GetDocument(String("high_scores"))->GetElementById(String("back"))->Click();
    EXPECT_TRUE(IsOpen("main_menu"));
}

TEST_F(ScoreClient, TheServerReadsTheGamesExactBytes)
{
    ScoreServerPeer peer;
    ASSERT_NE(peer.port, 0);
    PointAt(peer.Address());
    ScoreStatistics::Add(String("wood"), 4, true);
    ScoreStatistics::Add(String("cows"), 2, true);

    // The fields of the moment the submission starts, whatever happens before it is sent.
    const std::string fields = ScoreStatistics::BuildQueryString().CString();
    ASSERT_TRUE(ScoreServer::SubmitScore(&Hear));
    ScoreStatistics::Add(String("meat"), 7, true);
    ASSERT_TRUE(Pump());
    ASSERT_TRUE(ScoreServer::FetchScores(&Hear));
    ASSERT_TRUE(Pump());
    EXPECT_EQ(heard, (std::vector<bool>{true, true}));

    const std::string uid = ScoreServer::GetUserId().CString();
    struct Request
    {
        const char* endpoint;
        std::string body;
    };
    const Request requests[] = {
        {"gsi", "uid=" + uid + "&" + fields},
        {"gdi", "uid=" + uid},
    };
    ASSERT_EQ(peer.CountRequests(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(requests[i].endpoint);
        const std::string& body = requests[i].body;
        EXPECT_EQ(peer.Head(i + 1), "POST /" + std::string(requests[i].endpoint) +
                                        ".php? HTTP/1.1\nUser-Agent: KIV/StreamHTTP 1.0\nHost: 127.0.0.1\n"
                                        "Content-Type: application/x-www-form-urlencoded\nContent-length: " +
                                        std::to_string(body.size()) + "\n\n");
        EXPECT_EQ(peer.Body(i + 1), body);
        EXPECT_EQ(peer.Fault(i + 1), "");
    }
    EXPECT_EQ(fields.find("meat"), std::string::npos) << fields;
    EXPECT_NE(fields.find("&cows=2&wood=4&peak_cows=2&peak_wood=4"), std::string::npos) << fields;
}

TEST_F(ScoreClient, TheUserIdIsMD5OfTheNameAndTheMachinesAdapters)
{
    // The adapters as the kernel lists them: six-byte addresses, the loopback left out, in
    // interface order, upper case without colons.
    std::vector<std::pair<int, std::string>> found;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        const std::string address = ReadText(entry.path() / "address");
        const long flags = std::strtol(ReadText(entry.path() / "flags").c_str(), nullptr, 16);
        if (address.size() != 17 || (flags & 0x8) != 0) {
            continue;
        }
        std::string digits;
        for (char c : address) {
            if (c != ':') {
                digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        found.emplace_back(std::atoi(ReadText(entry.path() / "ifindex").c_str()), digits);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected;
    std::string text = "Ann Lee";
    for (const auto& [index, digits] : found) {
        expected.push_back(digits);
        text += digits;
    }

    KIV::Core::Testing::TemporaryFolder folder("relprst-uid");
    std::ofstream(folder.Path("text"), std::ios::binary) << text;
    const std::string command = "md5sum " + folder.Path("text").string() + " > " + folder.Path("sum").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string digest = ReadText(folder.Path("sum")).substr(0, 32);

    std::vector<String> listed;
    const bool readable = ScoreServer::GetAdapterAddresses(listed);
    EXPECT_EQ(readable, !expected.empty());
    std::vector<std::string> texts;
    for (const String& address : listed) {
        texts.push_back(address.CString());
    }
    EXPECT_EQ(texts, readable ? expected : std::vector<std::string>{"00:00:00:00:00:00"});
    EXPECT_EQ(std::string(ScoreServer::GetUserId().CString()), digest) << "md5sum of \"" << text << "\"";

    // ... and that is what the server gets.
    ScoreServerPeer peer;
    ASSERT_NE(peer.port, 0);
    PointAt(peer.Address());
    ASSERT_TRUE(ScoreServer::FetchScores(nullptr));
    ASSERT_TRUE(Pump());
    EXPECT_EQ(peer.Body(1), "uid=" + digest);
}

TEST_F(ScoreClient, EveryFaultyAnswerEndsInItsMessage)
{
    struct Case
    {
        const char* mode;      // the server's; null: no server at all
        bool silent;           // it never finishes its answer: the client's time limit ends it
        const char* message;
        const char* logged;    // a fragment of the client's log line, or null
        const char* unlogged = nullptr;  // a fragment no line may hold
    };
    const Case cases[] = {
        {nullptr, false, "Unable to contact server.", "Score server: cannot connect"},
        {"silent", true, "Unable to contact server.", "no whole answer to the score table request within 15 seconds"},
        {"slow", true, "Unable to contact server.", "no whole answer"},
        {"404", false, "Unable to contact server.", nullptr},
        {"truncated", false, "Unable to contact server.", nullptr},
        {"garbage", false, "Unable to contact server.", nullptr},
        {"huge", false, "Unable to contact server.", "larger than 262144 bytes"},
        {"nonsense", false, "Error negotiating with server.", "refused: line"},
        {"hostile", false, "Error negotiating with server.", "refused: the attribute \"onclick\" of <p>"},
        {"no-length", false, "Error negotiating with server.", "neither a Content-Length nor chunked coding"},
        {"chunked-cut", false, "Unable to contact server.", "the connection ended before the reply was complete"},
        {"negative-length", false, "Unable to contact server.", "Content-Length \"-5\" is invalid", "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "refused");
        KIV::Core::Testing::LogCapture log;
        std::unique_ptr<ScoreServerPeer> peer;
        if (c.mode) {
            peer = std::make_unique<ScoreServerPeer>(c.mode);
            ASSERT_NE(peer->port, 0);
            PointAt(peer->Address());
        } else {
            PointAt("http://127.0.0.1:" + std::to_string(RefusingPort()) + "/");
        }
        AskForTheTable();
        if (c.mode) {
            EXPECT_EQ(Message(), "Contacting server ...");
            ScoreServer::Update();  // sends the request
            ASSERT_TRUE(peer->WaitForRequest(1));
        }
        if (c.silent) {
            ScoreServer::Update();
            EXPECT_TRUE(IsPending());
            now += ScoreServer::REQUEST_TIMEOUT - 1.0;
            ScoreServer::Update();
            EXPECT_TRUE(IsPending());
            now += 2.0;
            ScoreServer::Update();
        }
        ASSERT_TRUE(Pump()) << "the request never ended";

        EXPECT_EQ(Message(), c.message);
        EXPECT_TRUE(IsClosable());
        EXPECT_EQ(CountDocuments("popup"), 1);
        EXPECT_FALSE(IsOpen("high_scores"));
        EXPECT_FALSE(IsOpen("main_menu"));
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        if (c.unlogged) {
            EXPECT_FALSE(log.Contains(c.unlogged));
        }
        // Its button leads back to the main menu.
        ASSERT_TRUE(IsClosable());
        context->GetDocument(String("popup"))->GetElementById(String("button"))->Click();
        EXPECT_TRUE(IsOpen("main_menu"));
        context->UnloadAllDocuments();
    }
}

// A table is whole when its length or its chunked coding says so: either shows, with the
// score submitted before it.
TEST_F(ScoreClient, ATableFramedByItsLengthOrByChunksShows)
{
    for (const char* mode : {"normal", "chunked"}) {
        SCOPED_TRACE(mode);
        heard.clear();
        ScoreServerPeer peer(mode);
        ASSERT_NE(peer.port, 0);
        PointAt(peer.Address());
        ScoreStatistics::Add(String("child"), 2, true);
        ASSERT_TRUE(ScoreServer::SubmitScore(&Hear));
        ASSERT_TRUE(Pump());
        EXPECT_EQ(heard, std::vector<bool>{true});

        KIV::Core::Testing::LogCapture log;
        AskForTheTable();
        ASSERT_TRUE(Pump());
        EXPECT_FALSE(IsOpen("popup")) << Message();
        const std::vector<Pelvar::Core::Element*> rows = TableRows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NE(std::string(rows[1]->GetInnerPML().CString()).find("Ann Lee"), std::string::npos);
        EXPECT_FALSE(log.Contains("refused"));
        context->UnloadAllDocuments();
    }
}

TEST_F(ScoreClient, EachSubmissionIsHeardOnce)
{
    struct Case
    {
        const char* mode;
        bool silent;
        bool success;
    };
    const Case cases[] = {
        {"normal", false, true}, {"404", false, false}, {"truncated", false, false},
        {"garbage", false, false}, {"silent", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        heard.clear();
        ScoreServerPeer peer(c.mode);
        ASSERT_NE(peer.port, 0);
        PointAt(peer.Address());
        ASSERT_TRUE(ScoreServer::SubmitScore(&Hear));
        ScoreServer::Update();
        ASSERT_TRUE(peer.WaitForRequest(1));
        if (c.silent) {
            now += ScoreServer::REQUEST_TIMEOUT + 1.0;
        }
        ASSERT_TRUE(Pump());
        for (int i = 0; i < 5; ++i) {
            ScoreServer::Update();
        }
        EXPECT_EQ(heard, std::vector<bool>{c.success});
    }
}

TEST_F(ScoreClient, TheSubmitCommandClosesItsDocumentAndReportsAFailure)
{
    WriteDocument("leaving", R"(<pml><body id="leaving"><button id="send" onclick="submitscores">Send</button></body></pml>)");
    auto send = [&]() {
        ASSERT_TRUE(EventManager::LoadDocument(String("leaving"), true));
        context->GetDocument(String("leaving"))->GetElementById(String("send"))->Click();
    };

    // No server: nothing started, so the document stays and no box comes.
    PointAt("http://127.0.0.1:" + std::to_string(RefusingPort()) + "/");
    send();
    EXPECT_TRUE(IsOpen("leaving"));
    EXPECT_FALSE(IsOpen("popup"));
    context->UnloadAllDocuments();

    // A server that refuses it: the document goes at once, and a modal box says so, without
    // the full stop of the fetch's message.
    ScoreServerPeer peer("404");
    ASSERT_NE(peer.port, 0);
    PointAt(peer.Address());
    send();
    EXPECT_FALSE(IsOpen("leaving"));
    ASSERT_TRUE(Pump());
    EXPECT_EQ(Message(), "Unable to contact server");
    EXPECT_TRUE(IsClosable());
    EXPECT_TRUE(context->GetDocument(String("popup"))->IsModal());
}

// A submission carries the statistics of its moment, so a newer one replaces the one
// pending; a fetch asked for again while one is pending is the same table, so the pending
// one answers it.
TEST_F(ScoreClient, ANewSubmissionReplacesThePendingOneAndAFetchJoinsIt)
{
    ScoreServerPeer peer;
    ASSERT_NE(peer.port, 0);
    PointAt(peer.Address());
    struct Kind
    {
        const char* name;
        bool (*start)(ScoreCallback);
        const char* endpoint;
        std::vector<bool> heardAtOnce;
        std::vector<bool> heardAtTheEnd;
    };
    const Kind kinds[] = {
        {"submission", &ScoreServer::SubmitScore, "/gsi.php?", {false}, {false, true}},
        {"fetch", &ScoreServer::FetchScores, "/gdi.php?", {}, {true}},
    };
    int requests = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        heard.clear();
        ASSERT_TRUE(kind.start(&Hear));
        ASSERT_TRUE(kind.start(&Hear));
        EXPECT_EQ(heard, kind.heardAtOnce);
        ASSERT_TRUE(Pump());
        EXPECT_EQ(heard, kind.heardAtTheEnd);
        // One request reached the server.
        ASSERT_TRUE(peer.WaitForRequest(++requests));
        EXPECT_EQ(peer.CountRequests(), requests);
        EXPECT_NE(peer.Head(requests).find(kind.endpoint), std::string::npos);
    }
}

// A player clicking "High scores" on and on while the table is on its way: the clicks start
// one connection between them, counted where the server accepts them.
TEST_F(ScoreClient, RepeatedFetchesWhileOnePendsMakeOneConnection)
{
    int port = 0;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 256), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    PointAt("http://127.0.0.1:" + std::to_string(port) + "/");

    for (int click = 0; click < 50; ++click) {
        AskForTheTable();
        ScoreServer::Update();
        context->Update();
    }
    EXPECT_TRUE(ScoreServer::IsFetchPending());
    EXPECT_EQ(Message(), "Contacting server ...");
    EXPECT_EQ(CountDocuments("popup"), 1);

    // Every connection made has reached the accept queue by now, or will within the wait.
    int accepted = 0;
    for (;;) {
        pollfd entry = {listener, POLLIN, 0};
        if (poll(&entry, 1, 500) <= 0) {
            break;
        }
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) {
            break;
        }
        ++accepted;
        close(connection);
    }
    close(listener);
    EXPECT_EQ(accepted, 1);
}

// A server's host that never answers the connect: the request is under way at once, every
// frame's Update returns with it still pending, and the connect time-out ends it.
TEST_F(ScoreClient, AServerThatNeverAnswersTheConnectHoldsNoFrame)
{
    // A listener whose accept queue is full: the kernel drops further connects' SYNs.
    int port = 0;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        pollfd entry = {filler, POLLOUT, 0};
        poll(&entry, 1, 200);
        fillers.push_back(filler);
    }
    PointAt("http://127.0.0.1:" + std::to_string(port) + "/");

    KIV::Core::Testing::LogCapture log;
    AskForTheTable();
    EXPECT_TRUE(ScoreServer::IsFetchPending());
    EXPECT_EQ(Message(), "Contacting server ...");
    for (int frame = 0; frame < 30; ++frame) {
        const auto started = std::chrono::steady_clock::now();
        ScoreServer::Update();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));  // a sanity bound only
        EXPECT_TRUE(ScoreServer::IsFetchPending());
        now += 0.05;
    }
    now += ScoreServer::CONNECT_TIMEOUT / 1000.0;
    ScoreServer::Update();
    EXPECT_FALSE(ScoreServer::IsFetchPending());
    context->Update();
    EXPECT_EQ(Message(), "Unable to contact server.");
    EXPECT_TRUE(log.Contains("failed: no connection within 3000 ms"));

    for (int filler : fillers) {
        close(filler);
    }
    close(listener);
}

// The server's name asked of a name server that never answers: "High scores" says it is
// contacting the server at once, no frame waits for the lookup, and the connect time-out
// ends it; a score submitted on the way out is given up at the exit's limit, not the
// resolver's.
TEST_F(ScoreClient, ANameServerThatNeverAnswersHoldsNoFrame)
{
    using namespace KIV::Network::Testing;
    RunWithSilentResolver([this](SilentResolver& resolver) {
        // Sanity bounds only, far under the 20 s this resolver holds a lookup: a pump, a call.
        const auto quick = std::chrono::milliseconds(100);
        const auto call = std::chrono::seconds(1);
        PointAt(std::string("http://") + SILENT_NAME + ":8080/");
        KIV::Core::Testing::LogCapture log;
        auto started = std::chrono::steady_clock::now();
        AskForTheTable();
        EXPECT_LT(std::chrono::steady_clock::now() - started, call);
        EXPECT_TRUE(ScoreServer::IsFetchPending());
        EXPECT_EQ(Message(), "Contacting server ...");
        ASSERT_TRUE(resolver.WaitForQuery()) << "the lookup never asked the name server";
        for (int frame = 0; frame < 30; ++frame) {
            started = std::chrono::steady_clock::now();
            ScoreServer::Update();
            EXPECT_LT(std::chrono::steady_clock::now() - started, quick);
            EXPECT_TRUE(ScoreServer::IsFetchPending());
            now += 0.05;
        }
        now += ScoreServer::CONNECT_TIMEOUT / 1000.0;
        ScoreServer::Update();
        EXPECT_FALSE(ScoreServer::IsFetchPending());
        context->Update();
        EXPECT_EQ(Message(), "Unable to contact server.");
        EXPECT_TRUE(log.Contains("failed: the name was not resolved within 3000 ms"));

        started = std::chrono::steady_clock::now();
        ASSERT_TRUE(ScoreServer::SubmitScore(&Hear));
        EXPECT_LT(std::chrono::steady_clock::now() - started, call);
        KIV::System::OSLayer::SetTimeSource(&TickingClock);
        ScoreServer::Shutdown();
        EXPECT_FALSE(IsPending());
        EXPECT_TRUE(log.Contains("Score server: the score was not answered within 2 seconds of the exit; dropped."));
        EXPECT_TRUE(heard.empty());
    });
}

TEST_F(ScoreClient, AtTheExitAScoreIsSentOrDroppedWithoutAHang)
{
    // A server that answers: the score arrives before Shutdown returns.
    {
        ScoreServerPeer peer;
        ASSERT_NE(peer.port, 0);
        PointAt(peer.Address());
        KIV::System::OSLayer::SetTimeSource(nullptr);
        ScoreStatistics::Reset();  // the play time on this clock
        ASSERT_TRUE(ScoreServer::SubmitScore(&Hear));
        KIV::Core::Testing::LogCapture log;
        ScoreServer::Shutdown();
        EXPECT_FALSE(IsPending());
        EXPECT_EQ(peer.CountRequests(), 1);
        EXPECT_EQ(peer.Fault(1), "");
        EXPECT_NE(peer.Store().find("Ann Lee"), std::string::npos) << peer.Store();
        EXPECT_FALSE(log.Contains("dropped"));
        EXPECT_TRUE(heard.empty());  // nobody is left to tell
    }

    // A silent one: the score is sent, then given up at the limit, with a log line.
    {
        ScoreServerPeer peer("silent");
        ASSERT_NE(peer.port, 0);
        PointAt(peer.Address());
        KIV::System::OSLayer::SetTimeSource(&StandingClock);
        ASSERT_TRUE(ScoreServer::SubmitScore(&Hear));
        ASSERT_TRUE(ScoreServer::FetchScores(&Hear));
        KIV::System::OSLayer::SetTimeSource(&TickingClock);
        KIV::Core::Testing::LogCapture log;
        ScoreServer::Shutdown();
        EXPECT_FALSE(IsPending());
        EXPECT_TRUE(log.Contains("Score server: the score was not answered within 2 seconds of the exit; dropped."));
        EXPECT_TRUE(peer.WaitForRequest(1));
        EXPECT_NE(peer.Head(1).find("/gsi.php?"), std::string::npos);
        EXPECT_TRUE(heard.empty());
    }
}
