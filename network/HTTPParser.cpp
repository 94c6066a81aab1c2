// The reply parser: header collection, header lookup and body appends.
#include "network/HTTPParser.h"

#include "core/Log.h"
#include "core/StreamMemory.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace KIV::Network
{

namespace
{

const unsigned HEADER_STEP = 2048;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The end of the header: just behind the first "\r\n\r\n" or "\n\n", whichever ends first;
// 0 when neither is there yet. The search starts at from: a header arriving in small pieces
// is searched from a little before each piece, not from its start again, which would cost
// the square of its length.
size_t FindHeaderEnd(const char* text, size_t length, size_t from)
{
    for (size_t i = from; i + 1 < length; ++i) {
        if (text[i] == '\n' && text[i + 1] == '\n') {
            return i + 2;
        }
        if (i + 3 < length && text[i] == '\r' && text[i + 1] == '\n' && text[i + 2] == '\r' && text[i + 3] == '\n') {
            return i + 4;
        }
    }
    return 0;
}

}

HTTPParser::HTTPParser() : header(Core::AdoptReference(new Core::StreamMemory()))
{
}

HTTPParser::~HTTPParser() = default;

bool HTTPParser::BeginParse(Core::Stream* target)
{
    parseState = ReadingHeader;
    body = target;
    bodyReceived = 0;
    contentLength = INT_MAX;
    requestFilename = Core::String();
    responseCode = -1;
    header->Truncate(0);
    return true;
}

const char* HTTPParser::HeaderText() const
{
    return reinterpret_cast<const char*>(header->RawStream());
}

unsigned HTTPParser::HeaderLength() const
{
    return header->Length() > 0 ? header->Length() - 1 : 0;
}

void HTTPParser::ParseStream(Core::Stream* piece)
{
    if (piece == nullptr || !piece->IsReadReady()) {
        return;
    }

    if (parseState == ReadingHeader) {
        unsigned char chunk[HEADER_STEP];
        while (parseState == ReadingHeader && !piece->IsEOS()) {
            unsigned count = piece->Read(chunk, HEADER_STEP);
            if (count == 0) {
                break;
            }
            TakeHeaderBytes(chunk, count);
        }
        if (parseState == ReadingBody) {
            ParseHeaders();
        }
    }

    if (parseState == ReadingBody && !piece->IsEOS() && body != nullptr) {
        unsigned position = body->Tell();
        body->Seek(0, 2);
        unsigned remaining = piece->Length() - piece->Tell();
        unsigned taken = body->Write(piece, remaining);
        bodyReceived += static_cast<int>(taken);
        body->Seek(static_cast<long>(position), 0);
    }
}

void HTTPParser::ParseBytes(const void* data, unsigned n)
{
    if (data == nullptr || n == 0) {
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned offset = 0;
    if (parseState == ReadingHeader) {
        // The same steps of at most HEADER_STEP bytes as a piece read through its stream.
        while (parseState == ReadingHeader && offset < n) {
            unsigned count = std::min(HEADER_STEP, n - offset);
            TakeHeaderBytes(bytes + offset, count);
            offset += count;
        }
        if (parseState == ReadingBody) {
            ParseHeaders();
        }
    }
    if (parseState == ReadingBody && offset < n) {
        TakeBodyBytes(bytes + offset, n - offset);
    }
}

void HTTPParser::TakeHeaderBytes(const unsigned char* chunk, unsigned count)
{
    // Drop the terminator, append, terminate again. No blank line ends in the bytes before:
    // one can only end in the new bytes, so it starts at most 3 bytes before them.
    const unsigned before = HeaderLength();
    if (header->Length() > 0) {
        header->Truncate(header->Length() - 1);
    }
    header->Seek(0, 2);
    header->Write(chunk, count);
    header->Write("", 1);

    size_t end = FindHeaderEnd(HeaderText(), HeaderLength(), before > 3 ? before - 3 : 0);
    if (end == 0) {
        if (HeaderLength() > MAX_HEADER_SIZE) {
            Core::Log::Message("kiv.network", Core::Log::Error, "HTTP reply header longer than %u bytes", MAX_HEADER_SIZE);
            parseState = Failed;
        }
        return;
    }

    // What follows the blank line is body, byte for byte, even when it starts with CR or LF.
    unsigned collected = HeaderLength();
    unsigned first = collected - static_cast<unsigned>(end);
    if (first > 0 && body != nullptr) {
        unsigned taken = body->PushBack(header->RawStream() + end, first);
        bodyReceived += static_cast<int>(taken);
    }
    header->Truncate(static_cast<unsigned>(end));
    header->Write("", 1);
    parseState = ReadingBody;
}

void HTTPParser::TakeBodyBytes(const void* data, unsigned count)
{
    if (body == nullptr) {
        return;
    }
    // Appended behind the body's end; its reader keeps its place.
    unsigned position = body->Tell();
    body->Seek(0, 2);
    unsigned taken = body->Write(data, count);
    bodyReceived += static_cast<int>(taken);
    body->Seek(static_cast<long>(position), 0);
}

void HTTPParser::ParseHeaders()
{
    const char* text = HeaderText();
    const char* lineEnd = std::strchr(text, '\n');
    std::string firstLine(text, lineEnd != nullptr ? lineEnd : text + std::strlen(text));
    if (!firstLine.empty() && firstLine.back() == '\r') {
        firstLine.pop_back();
    }

    size_t blank = firstLine.find(' ');
    if (firstLine.compare(0, 4, "HTTP") == 0) {
        if (blank != std::string::npos) {
            responseCode = std::atoi(firstLine.c_str() + blank + 1);
        }
    } else if (blank != std::string::npos) {
        size_t next = firstLine.find(' ', blank + 1);
        requestFilename = Core::String(firstLine.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1).c_str());
    }

    // A length that is not a number, negative or too large to hold is no length at all.
    Core::String value = GetHeader("Content-Length");
    errno = 0;
    char* end = nullptr;
    long length = std::strtol(value.CString(), &end, 10);
    if (errno != 0 || end == value.CString() || length < 0 || length > INT_MAX) {
        length = 0;
    }
    contentLength = static_cast<int>(length);
}

bool HTTPParser::IsParseComplete() const
{
    if (contentLength > 0) {
        return bodyReceived == contentLength;
    }
    return parseState == ReadingBody;
}

bool HTTPParser::IsParseFailed() const
{
    return parseState == Failed;
}

bool HTTPParser::IsHeaderComplete() const
{
    return parseState == ReadingBody;
}

unsigned HTTPParser::GetBodyMissing() const
{
    if (parseState != ReadingBody || contentLength <= bodyReceived) {
        return 0;
    }
    return static_cast<unsigned>(contentLength - bodyReceived);
}

int HTTPParser::GetResponseCode() const
{
    return responseCode;
}

const Core::String& HTTPParser::GetRequestFilename() const
{
    return requestFilename;
}

Core::String HTTPParser::GetHeader(const char* name) const
{
    size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    unsigned length = HeaderLength();
    if (nameLength == 0 || length == 0) {
        return Core::String();
    }
    const char* text = HeaderText();
    for (size_t i = 0; i + nameLength < length; ++i) {
        size_t j = 0;
        while (j < nameLength && Lower(text[i + j]) == Lower(name[j])) {
            ++j;
        }
        if (j < nameLength || text[i + nameLength] != ':') {
            continue;
        }
        const char* value = text + i + nameLength + 1;
        const char* valueEnd = static_cast<const char*>(std::memchr(value, '\n', text + length - value));
        if (valueEnd == nullptr) {
            valueEnd = text + length;
        }
        return Core::StringUtilities::StripWhitespace(Core::String(value, valueEnd));
    }
    return Core::String();
}

}
