// The reply parser: header collection, header lookup, the body's framing (length, chunked or
// to the connection's end) and body appends.
#include "network/HTTPParser.h"

#include "core/Log.h"
#include "core/Math.h"
#include "core/StreamMemory.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace KIV::Network
{

namespace
{

const unsigned HEADER_STEP = 2048;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The end of the header: just behind its first empty line, whether that line, or the one
// before it, ends in CR LF or in a bare LF; 0 when there is none yet. The search starts at
// from: a header arriving in small pieces is searched from a little before each piece, not
// from its start again, which would cost the square of its length.
size_t FindHeaderEnd(const char* text, size_t length, size_t from)
{
    for (size_t i = from; i + 1 < length; ++i) {
        if (text[i] != '\n') {
            continue;
        }
        if (text[i + 1] == '\n') {
            return i + 2;
        }
        if (i + 2 < length && text[i + 1] == '\r' && text[i + 2] == '\n') {
            return i + 3;
        }
    }
    return 0;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsSpace(text[first])) {
        ++first;
    }
    while (last > first && (IsSpace(text[last - 1]) || text[last - 1] == '\r')) {
        --last;
    }
    return text.substr(first, last - first);
}

std::string LowerCase(std::string text)
{
    for (char& c : text) {
        c = Lower(c);
    }
    return text;
}

// The elements of a comma-separated field value, trimmed, empty ones left out.
void SplitList(const std::string& value, std::vector<std::string>& out)
{
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            comma = value.size();
        }
        std::string element = Trim(value.substr(start, comma - start));
        if (!element.empty()) {
            out.push_back(element);
        }
        start = comma + 1;
    }
}

// A field value as a log line shows it: quoted, and cut when it is long.
std::string Quoted(const std::string& value)
{
    const size_t shown = 40;
    return "\"" + (value.size() > shown ? value.substr(0, shown) + "..." : value) + "\"";
}

}

HTTPParser::HTTPParser() : header(Core::AdoptReference(new Core::StreamMemory()))
{
}

HTTPParser::~HTTPParser() = default;

bool HTTPParser::BeginParse(Core::Stream* target, bool toHead)
{
    parseState = ReadingHeader;
    body = target;
    bodyReceived = 0;
    contentLength = INT_MAX;
    requestFilename = Core::String();
    responseCode = -1;
    header->Truncate(0);
    replyToHead = toHead;
    headerComplete = false;
    framing = FramingNone;
    chunkPart = ChunkSizeLine;
    chunkLeft = 0;
    chunkLine.clear();
    trailerLength = 0;
    interimLength = 0;
    pastEndLogged = false;
    failure.clear();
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

void HTTPParser::Fail(const std::string& reason)
{
    Core::Log::Message("kiv.network", Core::Log::Error, "HTTP reply %s", reason.c_str());
    failure = reason;
    parseState = Failed;
}

void HTTPParser::ParseStream(Core::Stream* piece)
{
    if (piece == nullptr || !piece->IsReadReady()) {
        return;
    }
    unsigned char chunk[HEADER_STEP];
    while (!piece->IsEOS()) {
        unsigned count = piece->Read(chunk, HEADER_STEP);
        if (count == 0) {
            break;
        }
        ParseBytes(chunk, count);
    }
}

void HTTPParser::ParseBytes(const void* data, unsigned n)
{
    if (data == nullptr) {
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned offset = 0;
    while (offset < n) {
        unsigned taken = 0;
        if (parseState == ReadingHeader) {
            // In steps of at most HEADER_STEP bytes, as a piece read through its stream.
            taken = TakeHeaderBytes(bytes + offset, std::min(HEADER_STEP, n - offset));
        } else if (parseState == ReadingBody) {
            taken = TakeBodyBytes(bytes + offset, n - offset);
        } else if (parseState == Complete) {
            // One message per connection: whatever follows its end is not part of it. It is
            // ignored wherever it arrives, in the piece that ended the message or later, so
            // that how the bytes were cut never decides whether a whole reply counts.
            if (!pastEndLogged) {
                Core::Log::Message("kiv.network", Core::Log::Warning,
                                   "HTTP reply goes on past its end; the bytes after it are ignored");
                pastEndLogged = true;
            }
            return;
        }
        if (taken == 0) {
            return;
        }
        offset += taken;
    }
}

void HTTPParser::EndParse()
{
    if (parseState == ReadingBody && framing == FramingToClose) {
        parseState = Complete;
    }
}

unsigned HTTPParser::TakeHeaderBytes(const unsigned char* chunk, unsigned count)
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
        // Interim answers count too: an endless run of them is an endless header.
        if (HeaderLength() + interimLength > MAX_HEADER_SIZE) {
            Fail("header longer than " + std::to_string(MAX_HEADER_SIZE) + " bytes");
        }
        return count;
    }
    // The bound is on where the header ends, not on how much had come when its end was first
    // looked for, which depends on how the bytes were cut.
    const unsigned taken = static_cast<unsigned>(end) - before;
    if (end + interimLength > MAX_HEADER_SIZE) {
        Fail("header longer than " + std::to_string(MAX_HEADER_SIZE) + " bytes");
        return taken;
    }

    // What follows the blank line is not header, byte for byte, even when it starts with CR
    // or LF: it is left to the caller's loop.
    header->Truncate(static_cast<unsigned>(end));
    header->Write("", 1);
    if (!ParseHeaders()) {
        return taken;
    }

    // A 1xx status is an interim answer ("100 Continue", "103 Early Hints"): the real one
    // follows it on the same connection. 101 would switch to another protocol, which this
    // client never asks for.
    if (responseCode == 101) {
        Fail("switches protocols, which was not asked for");
        return taken;
    }
    if (responseCode >= 100 && responseCode < 200) {
        interimLength += HeaderLength();
        responseCode = -1;
        header->Truncate(0);
        return taken;
    }

    headerComplete = true;
    if (!DecideFraming()) {
        return taken;
    }
    const bool empty = framing == FramingNone || (framing == FramingLength && contentLength == 0);
    parseState = empty ? Complete : ReadingBody;
    return taken;
}

unsigned HTTPParser::TakeBodyBytes(const unsigned char* data, unsigned count)
{
    switch (framing) {
    case FramingLength: {
        const unsigned taken = std::min(count, static_cast<unsigned>(contentLength - bodyReceived));
        AppendBody(data, taken);
        if (bodyReceived == contentLength) {
            parseState = Complete;
        }
        return taken;
    }
    case FramingChunked:
        return TakeChunkedBytes(data, count);
    case FramingToClose:
        if (count > static_cast<unsigned>(INT_MAX - bodyReceived)) {
            Fail("body longer than " + std::to_string(INT_MAX) + " bytes");
            return 0;
        }
        AppendBody(data, count);
        return count;
    case FramingNone:
        break;
    }
    return 0;
}

unsigned HTTPParser::TakeChunkedBytes(const unsigned char* data, unsigned count)
{
    unsigned offset = 0;
    while (offset < count && parseState == ReadingBody) {
        if (chunkPart == ChunkData) {
            const unsigned taken = std::min(chunkLeft, count - offset);
            AppendBody(data + offset, taken);
            offset += taken;
            chunkLeft -= taken;
            if (chunkLeft == 0) {
                chunkPart = ChunkDataEnd;
            }
            continue;
        }

        // The other parts are lines, collected up to their line feed.
        const void* found = std::memchr(data + offset, '\n', count - offset);
        const unsigned end = found != nullptr ? static_cast<unsigned>(static_cast<const unsigned char*>(found) - data) + 1 : count;
        chunkLine.append(reinterpret_cast<const char*>(data + offset), end - offset);
        offset = end;
        if (chunkPart == ChunkTrailer) {
            if (trailerLength + chunkLine.size() > MAX_HEADER_SIZE) {
                Fail("trailer longer than " + std::to_string(MAX_HEADER_SIZE) + " bytes");
                break;
            }
        } else if (chunkLine.size() > MAX_CHUNK_LINE) {
            Fail("chunk line longer than " + std::to_string(MAX_CHUNK_LINE) + " bytes");
            break;
        }
        if (found != nullptr) {
            TakeChunkLine();
        }
    }
    return offset;
}

bool HTTPParser::TakeChunkLine()
{
    // A line ends in CR LF, or in a bare LF as lenient readers take it.
    std::string line = chunkLine.substr(0, chunkLine.size() - 1);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const size_t lineLength = chunkLine.size();
    chunkLine.clear();

    switch (chunkPart) {
    case ChunkSizeLine: {
        // chunk-size (hexadecimal) [ BWS ";" extension ... ]: the extensions name nothing
        // this client knows, so they are skipped.
        unsigned long long size = 0;
        size_t i = 0;
        for (; i < line.size() && KIV::Core::Math::HexToDecimal(line[i]) >= 0; ++i) {
            size = size * 16 + static_cast<unsigned>(KIV::Core::Math::HexToDecimal(line[i]));
            if (size > static_cast<unsigned long long>(INT_MAX - bodyReceived)) {
                Fail("body longer than " + std::to_string(INT_MAX) + " bytes (a chunk of " + Quoted(line) + ")");
                return false;
            }
        }
        size_t rest = i;
        while (rest < line.size() && IsSpace(line[rest])) {
            ++rest;
        }
        if (i == 0 || (rest < line.size() && line[rest] != ';')) {
            Fail("chunk size line " + Quoted(line) + " is invalid");
            return false;
        }
        if (size == 0) {
            chunkPart = ChunkTrailer;
        } else {
            chunkLeft = static_cast<unsigned>(size);
            chunkPart = ChunkData;
        }
        return true;
    }
    case ChunkDataEnd:
        if (!line.empty()) {
            Fail("chunk is longer than its size says");
            return false;
        }
        chunkPart = ChunkSizeLine;
        return true;
    case ChunkTrailer:
        // The trailer's fields are read past, not kept: nothing here asks for them.
        if (line.empty()) {
            parseState = Complete;
        }
        trailerLength += static_cast<unsigned>(lineLength);
        return true;
    case ChunkData:
        break;
    }
    return false;
}

void HTTPParser::AppendBody(const unsigned char* data, unsigned count)
{
    if (count == 0) {
        return;
    }
    bodyReceived += static_cast<int>(count);
    if (body == nullptr) {
        return;
    }
    // Appended behind the body's end; its reader keeps its place.
    unsigned position = body->Tell();
    body->Seek(0, 2);
    body->Write(data, count);
    body->Seek(static_cast<long>(position), 0);
}

bool HTTPParser::ParseHeaders()
{
    const char* text = HeaderText();
    const char* lineEnd = std::strchr(text, '\n');
    std::string firstLine(text, lineEnd != nullptr ? lineEnd : text + std::strlen(text));
    if (!firstLine.empty() && firstLine.back() == '\r') {
        firstLine.pop_back();
    }

    size_t blank = firstLine.find(' ');
    isReply = firstLine.compare(0, 4, "HTTP") == 0;
    if (isReply) {
        // The status code is three digits, alone or followed by a blank and a reason; a
        // code from 100 to 599 is one of the classes a client can understand.
        const char* code = blank != std::string::npos ? firstLine.c_str() + blank + 1 : "";
        const bool digits = std::isdigit(static_cast<unsigned char>(code[0])) && std::isdigit(static_cast<unsigned char>(code[1])) &&
                            std::isdigit(static_cast<unsigned char>(code[2]));
        const int value = digits ? (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0') : 0;
        if (!digits || (code[3] != '\0' && !IsSpace(code[3])) || value < 100 || value > 599) {
            Fail("status line " + Quoted(firstLine) + " has no three-digit status code");
            return false;
        }
        responseCode = value;
    } else if (blank != std::string::npos) {
        size_t next = firstLine.find(' ', blank + 1);
        requestFilename = Core::String(firstLine.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1).c_str());
    }
    return true;
}

bool HTTPParser::DecideFraming()
{
    contentLength = 0;
    framing = FramingNone;
    // A reply to HEAD, and a 204 or 304 reply, never has a body, whatever its fields say.
    if (isReply && (replyToHead || responseCode == 204 || responseCode == 304)) {
        return true;
    }

    // The field lines behind the start line. A line that begins with white space is an old
    // fold: it continues the field before it, joined with a space, as though on one line, so
    // that a folded length or coding is read whole. One directly behind the start line
    // continues no field and is passed over.
    std::vector<std::string> fields;
    const std::string text(HeaderText(), HeaderLength());
    size_t start = text.find('\n');
    bool afterStartLine = true;
    while (start != std::string::npos && start + 1 < text.size()) {
        ++start;
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (IsSpace(line[0])) {
            if (!afterStartLine) {
                fields.back() += " " + Trim(line);
            }
            continue;
        }
        fields.push_back(line);
        afterStartLine = false;
    }

    // Every Content-Length and Transfer-Encoding field, each name whole, as a list of values.
    std::vector<std::string> lengths;
    std::vector<std::string> codings;
    std::string lengthText;
    std::string codingText;
    bool hasLength = false;
    bool hasCoding = false;
    for (const std::string& line : fields) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string name = LowerCase(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        // No white space may stand between a name and its colon. Readers that strip it and
        // readers that keep it disagree about whether the field is there; for a field that
        // frames the body that would decide where the reply ends.
        if (!name.empty() && IsSpace(name.back())) {
            const std::string bare = Trim(name);
            if (bare == "content-length" || bare == "transfer-encoding") {
                Fail("field " + Quoted(line.substr(0, colon)) + " has white space before its colon");
                return false;
            }
            continue;
        }
        if (name == "content-length") {
            lengthText += (hasLength ? ", " : "") + value;
            hasLength = true;
            SplitList(value, lengths);
            if (value.empty()) {
                lengths.push_back(value);
            }
        } else if (name == "transfer-encoding") {
            codingText += (hasCoding ? ", " : "") + value;
            hasCoding = true;
            SplitList(LowerCase(value), codings);
        }
    }

    if (hasCoding) {
        // Both at once make the length ambiguous: what a reader believes decides where the
        // next message starts, which is how replies are smuggled.
        if (hasLength) {
            Fail("has both Transfer-Encoding and Content-Length");
            return false;
        }
        if (codings.size() != 1 || codings[0] != "chunked") {
            Fail("transfer coding " + Quoted(codingText) + " is not one this client decodes");
            return false;
        }
        framing = FramingChunked;
        return true;
    }

    if (hasLength) {
        // A list of the same length repeated is that length; anything but digits, or two
        // different lengths, is no length to trust.
        unsigned long long length = 0;
        for (size_t i = 0; i < lengths.size(); ++i) {
            const std::string& value = lengths[i];
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
                Fail("Content-Length " + Quoted(lengthText) + " is invalid");
                return false;
            }
            unsigned long long number = 0;
            for (char c : value) {
                number = std::min<unsigned long long>(number * 10 + static_cast<unsigned>(c - '0'), 1ull << 40);
            }
            if (i > 0 && number != length) {
                Fail("Content-Length " + Quoted(lengthText) + " holds lengths that conflict");
                return false;
            }
            length = number;
        }
        if (length > static_cast<unsigned long long>(INT_MAX)) {
            Fail("Content-Length " + Quoted(lengthText) + " is larger than " + std::to_string(INT_MAX) + " bytes");
            return false;
        }
        framing = FramingLength;
        contentLength = static_cast<int>(length);
        return true;
    }

    // A reply without either runs to the connection's end; a request without either has no body.
    framing = isReply ? FramingToClose : FramingNone;
    return true;
}

bool HTTPParser::IsParseComplete() const
{
    return parseState == Complete;
}

bool HTTPParser::IsParseFailed() const
{
    return parseState == Failed;
}

const std::string& HTTPParser::GetFailure() const
{
    return failure;
}

bool HTTPParser::IsHeaderComplete() const
{
    return headerComplete;
}

unsigned HTTPParser::GetBodyMissing() const
{
    if (parseState != ReadingBody || framing != FramingLength) {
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
