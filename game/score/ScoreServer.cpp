// The score requests: starting them, pumping them once a frame, their time and size limits,
// and the user id.
#include "game/score/ScoreServer.h"

#include "game/score/ScoreStatistics.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "core/StringUtilities.h"
#include "core/URL.h"
#include "network/StreamHTTP.h"
#include "system/OSLayer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

using KIV::Core::String;
using KIV::Network::StreamHTTP;
using KIV::System::OSLayer;

ScoreServer::State ScoreServer::state;

namespace
{

const char* const CHANNEL = "RELPRST";
const char* const SUBMIT_ENDPOINT = "gsi.php";
const char* const FETCH_ENDPOINT = "gdi.php";

// The body as the server's fixed-size buffer would hold it: cut to the limit.
void WriteBody(StreamHTTP* stream, const std::string& text, unsigned limit)
{
    const unsigned length = text.size() < limit ? static_cast<unsigned>(text.size()) : limit;
    stream->Write(text.data(), length);
}

bool IsFinished(const StreamHTTP* stream)
{
    return stream->GetState() >= StreamHTTP::HTTP_STATE_COMPLETE;
}

bool IsSuccess(const StreamHTTP* stream)
{
    return stream->GetState() == StreamHTTP::HTTP_STATE_COMPLETE && stream->GetResponseCode() == 200;
}

}

String ScoreServer::GetServerAddress()
{
    const char* setting = OSLayer::GetEnvironment(ADDRESS_VARIABLE);
    std::string address = setting && setting[0] ? setting : DEFAULT_ADDRESS;
    if (address.back() != '/') {
        address += '/';
    }
    return String(address.c_str());
}

std::unique_ptr<ScoreRequest> ScoreServer::Start(bool submit, ScoreCallback callback)
{
    const String address = GetServerAddress();
    KIV::Core::URL url;
    if (!url.SetURL(address + (submit ? SUBMIT_ENDPOINT : FETCH_ENDPOINT)) || !(url.GetProtocol() == "http") || url.GetHost().Empty()) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning,
                                "Score server: \"%s\" is not an http:// address; %s names the server.",
                                address.CString(), ADDRESS_VARIABLE);
        return nullptr;
    }
    auto stream = KIV::Core::AdoptReference(new StreamHTTP());
    stream->SetContentType(String("application/x-www-form-urlencoded"));
    // The lookup and the connect go on while Update pumps the request, so no frame waits for
    // a name server or a host that never answers; they may still not take the stream's usual
    // while.
    StreamHTTP::SetConnectTimeout(CONNECT_TIMEOUT);
    if (!stream->BeginOpen(url, submit ? KIV::Core::Stream::StreamMode::Write : KIV::Core::Stream::StreamMode::Read)) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning, "Score server: cannot connect to %s.", address.CString());
        return nullptr;
    }
    auto request = std::make_unique<ScoreRequest>();
    request->stream = std::move(stream);  // released with the request
    request->callback = callback;
    request->started = OSLayer::GetElapsedTime();
    return request;
}

void ScoreServer::Cancel(std::unique_ptr<ScoreRequest>& pending, const char* what)
{
    std::unique_ptr<ScoreRequest> old = std::move(pending);
    KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning, "Score server: a new %s replaces the one still pending.", what);
    const ScoreCallback callback = old->callback;
    old.reset();  // gone before its callback hears
    if (callback) {
        callback(false);
    }
}

bool ScoreServer::SubmitScore(ScoreCallback callback)
{
    std::unique_ptr<ScoreRequest> request = Start(true, callback);
    if (!request) {
        return false;
    }
    // Now, not when the body is written: the game may delete every object before then.
    request->body = ScoreStatistics::BuildQueryString();
    if (state.submit) {
        Cancel(state.submit, "submission");
    }
    state.submit = std::move(request);
    return true;
}

bool ScoreServer::FetchScores(ScoreCallback callback)
{
    // The table asked for again while it is on its way (a player clicking on and on) is the
    // same table: the pending fetch answers for all of them, and no connection is added.
    if (state.fetch) {
        return true;
    }
    std::unique_ptr<ScoreRequest> request = Start(false, callback);
    if (!request) {
        return false;
    }
    state.fetch = std::move(request);
    return true;
}

bool ScoreServer::IsOverdue(const ScoreRequest& request, const char* what)
{
    if (OSLayer::GetElapsedTime() - request.started > REQUEST_TIMEOUT) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning, "Score server: no whole answer to the %s within %.0f seconds.",
                                what, REQUEST_TIMEOUT);
        return true;
    }
    return false;
}

bool ScoreServer::IsTooLarge(const ScoreRequest& request, const char* what)
{
    // The head announces the body: a reply too large is refused before the rest arrives, and
    // one that arrived whole within a single read is refused all the same. A response code
    // means the head is complete. A length that is no number fails the stream, which logs it
    // as invalid: it is not called large here.
    const StreamHTTP* stream = request.stream.Get();
    if (stream->GetResponseCode() != -1 && stream->GetState() != StreamHTTP::HTTP_STATE_FAILED) {
        const String announced = stream->GetHeader("Content-Length");
        errno = 0;
        const unsigned long long length = std::strtoull(announced.CString(), nullptr, 10);
        if (errno != 0 || length > MAX_REPLY_SIZE || stream->Length() > MAX_REPLY_SIZE) {
            KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning,
                                    "Score server: the answer to the %s is larger than %u bytes.", what, MAX_REPLY_SIZE);
            return true;
        }
    }
    return false;
}

void ScoreServer::Update()
{
    if (state.submit) {
        UpdateSubmit();
    }
    if (state.fetch) {
        UpdateFetch();
    }
}

void ScoreServer::UpdateSubmit()
{
    ScoreRequest* request = state.submit.get();
    StreamHTTP* stream = request->stream.Get();
    if (stream->IsWriteReady()) {
        const String uid = GetUserId();
        std::string text = "uid=";
        text.append(uid.CString(), uid.Length());
        text += "&";
        text.append(request->body.CString(), request->body.Length());
        WriteBody(stream, text, SUBMIT_LIMIT);
    }
    bool overdue = false;
    if (!IsFinished(stream)) {
        // Its end is taken up at the next update, once this one has read it.
        stream->IsReadReady();
        overdue = IsTooLarge(*request, "score") || (!IsFinished(stream) && IsOverdue(*request, "score"));
        if (!overdue) {
            return;
        }
    }
    const bool success = !overdue && IsSuccess(stream);
    // Out of the pending slot before its callback, which may start another submission.
    const std::unique_ptr<ScoreRequest> finished = std::move(state.submit);
    if (finished->callback) {
        finished->callback(success);
    }
}

void ScoreServer::UpdateFetch()
{
    ScoreRequest* request = state.fetch.get();
    StreamHTTP* stream = request->stream.Get();
    if (stream->IsWriteReady()) {
        const String uid = GetUserId();
        WriteBody(stream, "uid=" + std::string(uid.CString(), uid.Length()), FETCH_LIMIT);
    }
    bool overdue = false;
    if (!IsFinished(stream)) {
        stream->IsReadReady();
        overdue = IsTooLarge(*request, "score table request") ||
                  (!IsFinished(stream) && IsOverdue(*request, "score table request"));
        if (!IsFinished(stream) && !overdue) {
            return;
        }
    }
    const bool success = !overdue && IsSuccess(stream);
    // Out of the pending slot while its callback runs, which may take the reply or start
    // another fetch; either way this record is freed here and nowhere else.
    const std::unique_ptr<ScoreRequest> finished = std::move(state.fetch);
    state.finishingFetch = finished.get();
    if (finished->callback) {
        finished->callback(success);
    }
    state.finishingFetch = nullptr;
}

bool ScoreServer::TakeFetchedStream(StreamHTTP*& out)
{
    ScoreRequest* request = state.finishingFetch ? state.finishingFetch : state.fetch.get();
    if (!request || !request->stream || request->stream->GetState() != StreamHTTP::HTTP_STATE_COMPLETE) {
        return false;
    }
    out = request->stream.Release();  // the caller's reference
    if (request == state.fetch.get()) {
        state.fetch.reset();
    }
    return true;
}

void ScoreServer::Shutdown()
{
    state.fetch.reset();
    if (!state.submit) {
        return;
    }
    // The menus are gone, so nothing is told how it ended; the score of a window closed in
    // the middle of a game is still worth a short wait.
    state.submit->callback = nullptr;
    const double deadline = OSLayer::GetElapsedTime() + EXIT_WAIT;
    while (state.submit && OSLayer::GetElapsedTime() < deadline) {
        UpdateSubmit();
        if (state.submit) {
            OSLayer::Sleep(10);
        }
    }
    if (state.submit) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning,
                                "Score server: the score was not answered within %.0f seconds of the exit; dropped.", EXIT_WAIT);
        state.submit.reset();
    }
}

void ScoreServer::SetAdapterSource(AdapterSource source)
{
    state.adapterSource = source;
}

bool ScoreServer::GetAdapterAddresses(std::vector<String>& out)
{
    std::vector<HardwareAddress> addresses;
    const bool read = state.adapterSource ? state.adapterSource(addresses) : ReadAdapterAddresses(addresses);
    if (!read || addresses.empty()) {
        out.push_back(String("00:00:00:00:00:00"));
        return false;
    }
    for (const HardwareAddress& address : addresses) {
        char text[13];
        std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", address[0], address[1], address[2], address[3],
                      address[4], address[5]);
        out.push_back(String(text));
    }
    return true;
}

String ScoreServer::GetUserId()
{
    String text = ScoreStatistics::GetPlayerName();
    std::vector<String> addresses;
    if (GetAdapterAddresses(addresses)) {
        for (const String& address : addresses) {
            text.Append(address);
        }
    }
    return KIV::Core::StringUtilities::MD5Hash(text);
}
