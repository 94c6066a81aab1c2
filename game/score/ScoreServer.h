// The score client: a finished game's statistics posted to the score server's "gsi.php", and
// the score table fetched from its "gdi.php", both form-encoded POSTs over the engine's HTTP
// stream, advanced by Update once a frame. Each request names the player by a user id: the
// MD5 digest of the player's name followed by the hardware addresses of the computer's
// network adapters. The server is the environment variable RELPRST_SCORE_SERVER when it is
// set (an http:// address, which may carry a port), else http://127.0.0.1:8080/.
//
//     ScoreServer::FetchScores(OnFetched);       // connects; false when the server is not there
//     ScoreServer::Update();                     // every frame; OnFetched(true) once it answered
//     ScoreServer::TakeFetchedStream(reply);     // inside OnFetched: the reply is the caller's
//
// Nothing here holds a frame: the server's name is looked up off the frame, the lookup and
// the connect go on while Update pumps the request and fail after CONNECT_TIMEOUT, a request
// not finished REQUEST_TIMEOUT after it started fails, and a reply announcing more than
// MAX_REPLY_SIZE bytes fails at once. Main thread only.
#pragma once

#include "game/score/AdapterAddresses.h"

#include "core/Reference.h"
#include "core/String.h"

#include <memory>
#include <vector>

namespace KIV::Network
{
class StreamHTTP;
}

using ScoreCallback = void (*)(bool success);

// One request on its way.
struct ScoreRequest
{
    KIV::Core::Reference<KIV::Network::StreamHTTP> stream;
    KIV::Core::StringBase<char> body;             // a submission's form fields, as they were at its start
    ScoreCallback callback = nullptr;             // may be null
    double started = 0.0;                         // the platform clock when it connected
};

class ScoreServer
{
public:
    static constexpr const char* DEFAULT_ADDRESS = "http://127.0.0.1:8080/";
    static constexpr const char* ADDRESS_VARIABLE = "RELPRST_SCORE_SERVER";
    static constexpr int CONNECT_TIMEOUT = 3000;            // milliseconds a connect may take
    static constexpr double REQUEST_TIMEOUT = 15.0;         // seconds from the start to the reply's end
    static constexpr unsigned MAX_REPLY_SIZE = 256 * 1024;  // bytes of a reply's body
    static constexpr double EXIT_WAIT = 2.0;                // seconds Shutdown gives a submission
    static const unsigned SUBMIT_LIMIT = 2048;              // characters of a submission's body
    static const unsigned FETCH_LIMIT = 1024;               // characters of a fetch's body

    // Requests. Each starts its lookup or connect and returns false, with nothing pending,
    // when the server's address cannot be used or this machine refuses the connection at
    // once; a name that does not resolve, or a connect that fails later, ends the request
    // like any other fault. A submission while one is pending replaces it: the old one is
    // dropped and its callback hears false. A fetch while one is pending is absorbed by it:
    // nothing new starts, true is returned, and the pending fetch's callback is the one that
    // hears. A callback runs once, from Update: true exactly when the server answered the
    // whole reply with status 200.
    static bool SubmitScore(ScoreCallback callback);  // the statistics of this moment
    static bool FetchScores(ScoreCallback callback);
    static void Update();  // once a frame: writes, reads, times out and finishes the requests
    // The reply of a fetch that has completed, for its callback: the caller owns the
    // reference and reads the body from it. False otherwise.
    static bool TakeFetchedStream(KIV::Network::StreamHTTP*& out);
    static bool IsSubmitPending() { return state.submit != nullptr; }
    static bool IsFetchPending() { return state.fetch != nullptr; }

    // At exit, once nothing can show a callback's result: the fetch is dropped, and a pending
    // submission gets up to EXIT_WAIT seconds to be sent and answered, else it is dropped
    // with a log line, even while its lookup hangs. Callbacks are not called.
    static void Shutdown();

    // The user id: 32 lower-case hexadecimal digits, worked out again for every request.
    static KIV::Core::StringBase<char> GetUserId();
    // Appends each adapter's address as 12 upper-case hexadecimal digits. When the list
    // cannot be read, or holds no adapter, appends "00:00:00:00:00:00" and returns false.
    static bool GetAdapterAddresses(std::vector<KIV::Core::StringBase<char>>& out);
    // Where the adapters come from; null restores the system's list. For tests.
    using AdapterSource = bool (*)(std::vector<HardwareAddress>& out);
    static void SetAdapterSource(AdapterSource source);

    // The server's address, ending in "/".
    static KIV::Core::StringBase<char> GetServerAddress();

private:
    static std::unique_ptr<ScoreRequest> Start(bool submit, ScoreCallback callback);  // null when it cannot connect (logged)
    static void Cancel(std::unique_ptr<ScoreRequest>& pending, const char* what);
    static bool IsOverdue(const ScoreRequest& request, const char* what);
    static bool IsTooLarge(const ScoreRequest& request, const char* what);
    static void UpdateSubmit();
    static void UpdateFetch();

    // The client's one record: the requests on their way and where the adapters come from.
    // The score client is the application's, made once and used from every game.
    struct State
    {
        std::unique_ptr<ScoreRequest> submit;   // the pending submission; null when none
        std::unique_ptr<ScoreRequest> fetch;    // the pending fetch; null when none
        ScoreRequest* finishingFetch = nullptr; // the fetch whose callback is running; UpdateFetch owns it
        AdapterSource adapterSource = nullptr;  // null for the system's list
    };
    static State state;
};
