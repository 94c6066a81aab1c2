// URL parsing and rebuilding.
#include "core/URL.h"

#include "core/Log.h"
#include "core/StringUtilities.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace KIV::Core
{

namespace
{

const char* FindCharacter(const char* first, const char* last, char c)
{
    for (const char* p = first; p != last; ++p) {
        if (*p == c) {
            return p;
        }
    }
    return nullptr;
}

// The first "/" or "?" of the range: where an authority ends.
const char* FindAuthorityEnd(const char* first, const char* last)
{
    for (const char* p = first; p != last; ++p) {
        if (*p == '/' || *p == '?') {
            return p;
        }
    }
    return nullptr;
}

// The text as it may appear in a log line: a password in the user part becomes "***".
// Without "://" the text is malformed and its user part may start anywhere, so everything
// from the first colon up to an "@" is masked.
std::string MaskPassword(const char* text, size_t length)
{
    std::string masked(text, length);
    size_t authority = masked.find("://");
    size_t colon;
    size_t at;
    if (authority == std::string::npos) {
        colon = masked.find(':');
        at = colon == std::string::npos ? std::string::npos : masked.find('@', colon);
    } else {
        authority += 3;
        size_t end = masked.find_first_of("/?", authority);
        at = masked.find('@', authority);
        if (at != std::string::npos && end != std::string::npos && at > end) {
            at = std::string::npos;
        }
        colon = masked.find(':', authority);
    }
    if (at == std::string::npos || colon == std::string::npos || colon >= at) {
        return masked;
    }
    masked.replace(colon + 1, at - colon - 1, "***");
    return masked;
}

}

URL::URL() = default;

URL::URL(const String& text)
{
    SetURL(text);
}

URL::URL(const char* text)
{
    SetURL(String(text));
}

bool URL::SetURL(const String& text)
{
    // An address never holds a NUL byte: its parts are rebuilt as C strings, so one would
    // cut the rebuilt text short there and give back a different address.
    const char* nul = static_cast<const char*>(std::memchr(text.CString(), 0, text.Length()));
    if (nul != nullptr) {
        Log::Message("kiv.core", Log::Error, "Malformed URL %s; it holds a NUL byte.\n",
                     MaskPassword(text.CString(), size_t(nul - text.CString())).c_str());
        return false;
    }

    rebuild = 0;
    url = text;

    const char* first = text.CString();
    const char* last = first + text.Length();
    if (first == last) {
        protocol = String();
        login = String();
        password = String();
        host = String();
        path = String();
        fileName = String();
        extension = String();
        port = 0;
        return true;
    }

    // Path, file name and extension always come from the new text, never from an earlier one.
    path = String();
    fileName = String();
    extension = String();

    const char* colon = FindCharacter(first, last, ':');
    const char* pathPart = first;
    if (colon == nullptr) {
        // A local path. Nothing of an earlier address (host, credentials, port) may survive
        // into it.
        protocol = String("file");
        login = String();
        password = String();
        host = String();
        port = 0;
    } else {
        protocol = String(first, colon);
        // Without a name before "://" the address would be rebuilt as a local path.
        if (colon == first) {
            Log::Message("kiv.core", Log::Error, "Malformed protocol identifier found in URL %s; the protocol has no name.\n",
                         MaskPassword(first, text.Length()).c_str());
            return false;
        }
        if (last - colon < 3 || colon[1] != '/' || colon[2] != '/') {
            std::string masked = MaskPassword(first, text.Length());
            std::string found = masked.substr(colon - first, 3);
            Log::Message("kiv.core", Log::Error,
                         "Malformed protocol identifier found in URL %s; expected %s://, found %s%s.\n",
                         masked.c_str(), protocol.CString(), protocol.CString(), found.c_str());
            return false;
        }

        const char* rest = colon + 3;
        login = String();
        password = String();

        // Only an "@" inside the authority starts a user part: one in the path or query is
        // data and must not change the host the request goes to.
        const char* authorityEnd = FindAuthorityEnd(rest, last);
        const char* at = FindCharacter(rest, authorityEnd ? authorityEnd : last, '@');
        if (at != nullptr) {
            const char* userColon = FindCharacter(rest, at, ':');
            if (userColon != nullptr) {
                login = String(rest, userColon);
                password = String(userColon + 1, at);
            } else {
                login = String(rest, at);
            }
            rest = at + 1;
        }

        const char* end = FindAuthorityEnd(rest, last);
        const char* portColon = FindCharacter(rest, end ? end : last, ':');
        if (portColon == nullptr) {
            port = -1;
            if (end == nullptr) {
                host = String(rest, last);
                return true;
            }
            host = String(rest, end);
        } else {
            std::string portText(portColon, end ? end : last);
            // Read as a long, not with "%d", which keeps only the low 32 bits of a longer
            // number: ":4294975376" would be read as port 8080.
            const char* digits = portText.c_str() + 1;
            char* digitsEnd = nullptr;
            errno = 0;
            const long value = std::strtol(digits, &digitsEnd, 10);
            if (digitsEnd == digits || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
                std::string masked = MaskPassword(first, text.Length());
                Log::Message("kiv.core", Log::Error, "Malformed port number found in URL %s.\n", masked.c_str());
                return false;
            }
            port = static_cast<int>(value);
            host = String(rest, portColon);
            if (end == nullptr) {
                return true;
            }
        }
        // A "/" is not part of the path; a "?" starts the query right away.
        pathPart = *end == '/' ? end + 1 : end;
    }

    const char* question = FindCharacter(pathPart, last, '?');
    if (question != nullptr) {
        ParseQuery(String(question + 1, last));
        last = question;
    }
    ParsePath(pathPart, last);
    return true;
}

void URL::ParseQuery(const String& query)
{
    std::vector<String> items;
    StringUtilities::ExpandString(items, query, '&');
    for (const String& item : items) {
        std::vector<String> pieces;
        StringUtilities::ExpandString(pieces, item, '=');
        if (pieces.empty()) {
            continue;
        }
        parameters[pieces[0]] = pieces.size() == 2 ? pieces[1] : String();
    }
}

void URL::ParsePath(const char* first, const char* last)
{
    const char* lastSlash = nullptr;
    for (const char* p = first; p != last; ++p) {
        if (*p == '/') {
            lastSlash = p;
        }
    }

    const char* element = first;
    if (lastSlash != nullptr) {
        std::string directories(first, lastSlash + 1);
        // Each "<dir>/../" folds away. Only a whole ".." element counts: "a/..b/" is a name.
        // A leading ".." has nothing to fold into and stays.
        for (;;) {
            size_t up = directories.find("/../");
            if (up == std::string::npos || up == 0) {
                break;
            }
            size_t before = directories.rfind('/', up - 1);
            if (before == std::string::npos) {
                break;
            }
            directories.erase(before, up + 3 - before);
            rebuild = 1;
        }
        path = String(directories.c_str());
        element = lastSlash + 1;
    }

    const char* dot = nullptr;
    for (const char* p = element; p != last; ++p) {
        if (*p == '.') {
            dot = p;
        }
    }
    if (dot != nullptr) {
        fileName = String(element, dot);
        extension = String(dot + 1, last);
    } else {
        fileName = String(element, last);
    }
}

const String& URL::GetURL() const
{
    if (rebuild != 0) {
        ConstructURL();
    }
    return url;
}

void URL::ConstructURL() const
{
    std::string text;
    if (!protocol.Empty()) {
        text += protocol.CString();
        text += "://";
    }
    if (!login.Empty()) {
        text += login.CString();
        if (!password.Empty()) {
            text += ':';
            text += password.CString();
        }
        text += '@';
    }
    text += host.CString();
    if (!text.empty()) {
        if (port <= 0) {
            text += '/';
        } else {
            text += ':' + std::to_string(port) + '/';
        }
    }
    text += path.CString();
    text += fileName.CString();
    if (!extension.Empty()) {
        text += '.';
        text += extension.CString();
    }
    if (!parameters.empty()) {
        text += '?';
        text += GetQueryString().CString();
    }
    url = String(text.c_str());
    rebuild = 0;
}

const String& URL::GetProtocol() const
{
    return protocol;
}

const String& URL::GetLogin() const
{
    return login;
}

const String& URL::GetPassword() const
{
    return password;
}

const String& URL::GetHost() const
{
    return host;
}

const String& URL::GetPath() const
{
    return path;
}

const String& URL::GetFileName() const
{
    return fileName;
}

const String& URL::GetExtension() const
{
    return extension;
}

int URL::GetPort() const
{
    return port;
}

const URL::Parameters& URL::GetParameters() const
{
    return parameters;
}

bool URL::SetProtocol(const String& value)
{
    protocol = value;
    rebuild = 1;
    return true;
}

bool URL::SetLogin(const String& value)
{
    login = value;
    rebuild = 1;
    return true;
}

bool URL::SetPassword(const String& value)
{
    password = value;
    rebuild = 1;
    return true;
}

bool URL::SetHost(const String& value)
{
    host = value;
    rebuild = 1;
    return true;
}

bool URL::SetPath(const String& value)
{
    path = value;
    rebuild = 1;
    return true;
}

bool URL::SetFileName(const String& value)
{
    fileName = value;
    rebuild = 1;
    return true;
}

bool URL::SetExtension(const String& value)
{
    extension = value;
    rebuild = 1;
    return true;
}

bool URL::SetPort(int value)
{
    port = value;
    rebuild = 1;
    return true;
}

void URL::SetParameter(const String& name, const String& value)
{
    parameters[name] = value;
    rebuild = 1;
}

void URL::SetParameters(const Parameters& values)
{
    parameters = values;
    rebuild = 1;
}

void URL::ClearParameters()
{
    parameters.clear();
    rebuild = 1;
}

bool URL::PrefixPath(const String& prefix)
{
    if (!prefix.Empty() && prefix.CString()[prefix.Length() - 1] != '/') {
        path = prefix + "/" + path;
    } else {
        path = prefix + path;
    }
    rebuild = 1;
    return true;
}

String URL::GetPathedFileName() const
{
    String result = path + fileName;
    if (!extension.Empty()) {
        result = result + "." + extension;
    }
    return result;
}

String URL::GetQueryString() const
{
    std::string text;
    bool first = true;
    for (const auto& [name, value] : parameters) {
        if (!first) {
            text += '&';
        }
        first = false;
        text += name.CString();
        text += '=';
        text += value.CString();
    }
    return String(text.c_str());
}

bool URL::operator<(const URL& other) const
{
    return GetURL() < other.GetURL();
}

}
