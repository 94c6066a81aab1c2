// A parsed address: protocol, login, password, host, port, path, file name, extension and
// query parameters, with the text rebuilt on demand after any part changes. A text without
// a colon is a local path of the protocol "file" (a drive's colon is written "|").
// Nothing here escapes or unescapes: callers use StringUtilities::URLEncode and URLDecode.
#pragma once

#include "core/Export.h"
#include "core/String.h"

#include <map>

namespace KIV::Core
{

class KIV_CORE_API URL
{
public:
    using Parameters = std::map<String, String>;

    URL();
    URL(const String& text);
    URL(const char* text);

    // Parsing and the full text
    bool SetURL(const String& text);  // false, with a logged line, on a malformed protocol or port or a NUL byte
    const String& GetURL() const;     // rebuilt first when a part has changed

    // The parts
    const String& GetProtocol() const;
    const String& GetLogin() const;
    const String& GetPassword() const;
    const String& GetHost() const;
    const String& GetPath() const;      // ends with "/" when not empty
    const String& GetFileName() const;  // the last element without its extension
    const String& GetExtension() const; // without the dot
    int GetPort() const;                // -1: a host without port; 0: never had a host
    const Parameters& GetParameters() const;

    bool SetProtocol(const String& protocol);
    bool SetLogin(const String& login);
    bool SetPassword(const String& password);
    bool SetHost(const String& host);
    bool SetPath(const String& path);
    bool SetFileName(const String& fileName);
    bool SetExtension(const String& extension);
    bool SetPort(int port);

    void SetParameter(const String& name, const String& value);  // replaces a parameter of that name
    void SetParameters(const Parameters& parameters);
    void ClearParameters();

    // Derived texts
    bool PrefixPath(const String& prefix);  // "base" and "base/" both give base/<path>
    String GetPathedFileName() const;       // path, file name and ".extension"
    String GetQueryString() const;          // name=value pairs in key order joined by "&", unescaped

    bool operator<(const URL& other) const;  // order of the full texts

private:
    void ConstructURL() const;
    void ParseQuery(const String& query);
    void ParsePath(const char* first, const char* last);

    mutable String url;
    String protocol;
    String login;
    String password;
    String host;
    String path;
    String fileName;
    String extension;
    Parameters parameters;
    int port = 0;
    mutable int rebuild = 0;
};

}
