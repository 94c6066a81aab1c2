// The whole HTTP client stream as the score client uses it, against a peer on 127.0.0.1
// that answers with the input: the stream connects, sends its GET (or, when the first byte is
// odd, a POST of a form), and is pumped until it completes or fails. The peer has sent its
// whole answer and closed its side before the stream reads, so the stream must finish.
#include "fuzz/FuzzSupport.h"

#include "network/StreamHTTP.h"

#include "core/URL.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A listener on 127.0.0.1 at a port the system picks, made once for the run.
int Listener(int& port)
{
    static int handle = -1;
    static int listenPort = 0;
    if (handle < 0) {
        handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
        FUZZ_CHECK(listen(handle, 8) == 0);
        socklen_t length = sizeof(address);
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
        listenPort = ntohs(address.sin_port);
    }
    port = listenPort;
    return handle;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    if (size == 0) {
        return 0;
    }
    const bool post = (data[0] & 1) != 0;
    ++data;
    --size;
    int port = 0;
    const int listener = Listener(port);

    KIV::Network::StreamHTTP* stream = new KIV::Network::StreamHTTP();
    const KIV::Core::URL url(KIV::Core::String(64, "http://127.0.0.1:%d/gdi.php", port));
    FUZZ_CHECK(stream->Open(url, KIV::Core::Stream::StreamMode::Read));
    const int peer = accept(listener, nullptr, nullptr);
    FUZZ_CHECK(peer >= 0);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t count = send(peer, data + sent, size - sent, MSG_NOSIGNAL);
        FUZZ_CHECK(count > 0);
        sent += size_t(count);
    }
    shutdown(peer, SHUT_WR);

    if (post) {
        stream->SetContentType(KIV::Core::String("application/x-www-form-urlencoded"));
        const char form[] = "uid=0123456789abcdef0123456789abcdef&name=Ann";
        stream->Write(form, sizeof(form) - 1);
    }
    char buffer[700];
    unsigned received = 0;
    for (int round = 0; round < 100000 && stream->GetState() < KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE; ++round) {
        received += stream->Read(buffer, sizeof(buffer));
    }
    FUZZ_CHECK(stream->GetState() >= KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE);
    for (unsigned count = 1; count > 0;) {
        count = stream->Read(buffer, sizeof(buffer));
        received += count;
    }
    FUZZ_CHECK(received <= size);
    stream->GetResponseCode();
    stream->GetHeader("Content-Length");
    stream->RemoveReference();
    close(peer);
    return 0;
}
