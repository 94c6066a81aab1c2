// The networking library's globals and its start-up and shutdown, in one place so their
// order is the order written here. BSD sockets need no start-up of their own; a send to a
// peer that has gone is kept from raising SIGPIPE by MSG_NOSIGNAL on every send.
#include "network/StreamHTTP.h"

namespace KIV::Network
{

Core::String StreamHTTP::user_agent;
int StreamHTTP::connectTimeout = 10000;
double StreamHTTP::replyTimeout = 30.0;

class NetworkLibraryInitialiser
{
public:
    NetworkLibraryInitialiser() { StreamHTTP::user_agent = Core::String("KIV/StreamHTTP 1.0"); }
    ~NetworkLibraryInitialiser() { StreamHTTP::user_agent = Core::String(); }
};

namespace
{

NetworkLibraryInitialiser initialiser;

}

}
