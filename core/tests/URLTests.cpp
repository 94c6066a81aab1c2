/*
 * Checks how a URL splits text into parts, keeps them and puts them together again. SetURL parses
 * and returns false with one log line for malformed text; after that GetURL returns the given text
 * until a setter, or folding of the path, calls for a rebuild. Many tests therefore call a setter
 * just to make the stored parts visible in the text. Query parameters live in a sorted map that
 * outlasts a new SetURL, unlike the login, password, host and port.
 */
#include "core/URL.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

namespace
{

// Copies by length, so a NUL byte inside a part would show in a comparison instead of cutting it
// short.
std::string Text(const String& s)
{
    return std::string(s.CString(), s.Length());
}

}

TEST(URL, UsageExample)
{
    URL url("http://scores.example:8080/api/v1/gsi.php?uid=42");
    EXPECT_EQ(Text(url.GetProtocol()), "http");
    EXPECT_EQ(Text(url.GetHost()), "scores.example");
    EXPECT_EQ(url.GetPort(), 8080);
    EXPECT_EQ(Text(url.GetPath()), "api/v1/");
    EXPECT_EQ(Text(url.GetFileName()), "gsi");
    EXPECT_EQ(Text(url.GetExtension()), "php");
    EXPECT_EQ(Text(url.GetPathedFileName()), "api/v1/gsi.php");
    EXPECT_EQ(Text(url.GetQueryString()), "uid=42");

    // Parameters come out sorted by name, which puts "name" before "uid" although it was added
    // later.
    url.SetParameter("name", "settler");
    url.SetFileName("gdi");
    EXPECT_EQ(Text(url.GetURL()), "http://scores.example:8080/api/v1/gdi.php?name=settler&uid=42");
}

TEST(URL, Parsing)
{
    struct Case
    {
        const char* text;
        const char* protocol;
        const char* login;
        const char* password;
        const char* host;
        int port;
        const char* path;
        const char* fileName;
        const char* extension;
        const char* query;
    };
    // Without a protocol the text is a "file" address with port 0; an address that names a host
    // but no port has port -1. The login ends at the first colon, so "u:p:q" gives the password
    // "p:q", and the extension starts at the last dot. "b/.." is folded away in "a/b/../c/", but a
    // leading "data/.." stays. "..b" is an ordinary directory name.
    const Case cases[] = {
        {"net://h", "net", "", "", "h", -1, "", "", "", ""},
        {"net://u@h:81/x/y.z?b=2&a=1", "net", "u", "", "h", 81, "x/", "y", "z", "a=1&b=2"},
        {"net://u:p:q@h/", "net", "u", "p:q", "h", -1, "", "", "", ""},
        {"D|/dir/file.txt", "file", "", "", "", 0, "D|/dir/", "file", "txt", ""},
        {"a/b/../c/", "file", "", "", "", 0, "a/c/", "", "", ""},
        {"data/../x.tga", "file", "", "", "", 0, "data/../", "x", "tga", ""},
        {"a/data/../x.tga", "file", "", "", "", 0, "a/", "x", "tga", ""},
        {"a/..b/x", "file", "", "", "", 0, "a/..b/", "x", "", ""},
        {"archive.tar.gz", "file", "", "", "", 0, "", "archive.tar", "gz", ""},
        {"x.php?flag", "file", "", "", "", 0, "", "x", "php", "flag="},
        {"x.php?a=b=c", "file", "", "", "", 0, "", "x", "php", "a="},
        {"x.php?a=1&&b=2", "file", "", "", "", 0, "", "x", "php", "a=1&b=2"},
        {"/a/b.tga", "file", "", "", "", 0, "/a/", "b", "tga", ""},
        // The authority ends at "?" as well as at "/".
        {"http://h?x=1", "http", "", "", "h", -1, "", "", "", "x=1"},
        {"http://h:81?x=1", "http", "", "", "h", 81, "", "", "", "x=1"},
        // An "@" in the path or query is data: it must not move the request to another host.
        {"http://h/p?m=a@b", "http", "", "", "h", -1, "", "p", "", "m=a@b"},
        {"http://h/a@b/c", "http", "", "", "h", -1, "a@b/", "c", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        URL url;
        // Stops at a refused text, since comparing its parts would just bury the real cause under
        // further failures.
        ASSERT_TRUE(url.SetURL(c.text));
        EXPECT_EQ(Text(url.GetProtocol()), c.protocol);
        EXPECT_EQ(Text(url.GetLogin()), c.login);
        EXPECT_EQ(Text(url.GetPassword()), c.password);
        EXPECT_EQ(Text(url.GetHost()), c.host);
        EXPECT_EQ(url.GetPort(), c.port);
        EXPECT_EQ(Text(url.GetPath()), c.path);
        EXPECT_EQ(Text(url.GetFileName()), c.fileName);
        EXPECT_EQ(Text(url.GetExtension()), c.extension);
        EXPECT_EQ(Text(url.GetQueryString()), c.query);
    }
}

TEST(URL, Rebuilding)
{
    struct Case
    {
        const char* text;
        const char* rebuilt;  // after a setter has run
    };
    const Case cases[] = {
        {"net://u@h:81/x/y.z?b=2&a=1", "net://u@h:81/x/y.z?a=1&b=2"},
        {"net://u:pw@h/x", "net://u:pw@h/x"},
        {"proto://host:8080/a/b/c.txt?x=1", "proto://host:8080/a/b/c.txt?x=1"},
        {"data/sprites/tree.tga", "file:///data/sprites/tree.tga"},
        {"/a/b.tga", "file:////a/b.tga"},
        {"net://h", "net://h/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        URL url(c.text);
        EXPECT_EQ(Text(url.GetURL()), c.text);  // untouched, the text is the one given
        // Setting the host to itself changes no part but marks the text for rebuilding.
        url.SetHost(url.GetHost());
        EXPECT_EQ(Text(url.GetURL()), c.rebuilt);

        // The rebuilt text names the same parts.
        URL again(url.GetURL());
        // Parsing the rebuilt text guards against a form that GetURL can write but SetURL reads
        // differently, such as the four slashes of an absolute path.
        EXPECT_EQ(Text(again.GetProtocol()), Text(url.GetProtocol()));
        EXPECT_EQ(Text(again.GetHost()), Text(url.GetHost()));
        EXPECT_EQ(Text(again.GetPathedFileName()), Text(url.GetPathedFileName()));
        EXPECT_EQ(Text(again.GetQueryString()), Text(url.GetQueryString()));
    }
}

TEST(URL, LinuxAbsolutePath)
{
    URL url("/home/settler/.local/share/PrairieSettler/profile.txt");
    EXPECT_EQ(Text(url.GetProtocol()), "file");
    EXPECT_EQ(Text(url.GetPathedFileName()), "/home/settler/.local/share/PrairieSettler/profile.txt");
    EXPECT_EQ(Text(url.GetURL()), "/home/settler/.local/share/PrairieSettler/profile.txt");
}

TEST(URL, FoldedPathIsRebuilt)
{
    URL url("a/b/../c/d.txt");
    // No setter ran here either: folding "b/.." during parsing already made the given text
    // outdated, so GetURL has to rebuild it.
    EXPECT_EQ(Text(url.GetURL()), "file:///a/c/d.txt");
}

TEST(URL, ColonlessTextForgetsEarlierAddress)
{
    // Fills the login, password, host and port, so that any of them surviving the next parse would
    // be seen.
    URL url("file://user:pw@host:81/old/x.txt");
    ASSERT_TRUE(url.SetURL("new/y.txt"));
    EXPECT_EQ(Text(url.GetHost()), "");
    EXPECT_EQ(Text(url.GetLogin()), "");
    EXPECT_EQ(Text(url.GetPassword()), "");
    EXPECT_EQ(url.GetPort(), 0);
    url.SetExtension("dat");
    EXPECT_EQ(Text(url.GetURL()), "file:///new/y.dat");
}

TEST(URL, ReparsingForgetsEarlierParts)
{
    URL url("http://u:pw@old/a/b.c");
    // The new address has neither login nor path, so these parts must be emptied, not skipped
    // because the text does not mention them.
    ASSERT_TRUE(url.SetURL("http://new"));
    EXPECT_EQ(Text(url.GetLogin()), "");
    EXPECT_EQ(Text(url.GetPassword()), "");
    EXPECT_EQ(Text(url.GetPathedFileName()), "");
    url.SetPort(80);
    EXPECT_EQ(Text(url.GetURL()), "http://new:80/");
}

TEST(URL, ParametersAccumulate)
{
    URL url("x?a=1");
    // Parameters are merged: the new "a=3" replaces "a=1" and "b=2" is added. A caller that wants
    // a fresh set has to call ClearParameters.
    url.SetURL("y?b=2&a=3");
    EXPECT_EQ(Text(url.GetQueryString()), "a=3&b=2");
    url.ClearParameters();
    EXPECT_EQ(Text(url.GetQueryString()), "");
    URL::Parameters parameters;
    parameters[String("k")] = String("v");
    url.SetParameters(parameters);
    EXPECT_EQ(Text(url.GetURL()), "file:///y?k=v");
}

TEST(URL, QuotedAndTrimmedParameters)
{
    // Spaces around a bare value are dropped, so " 1 " becomes "1". Single quotes protect them:
    // the quotes go, the spaces stay.
    URL url("x?a= 1 &b=' two '");
    const URL::Parameters& parameters = url.GetParameters();
    // Stops the test if an entry is missing, because at() below would throw.
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(Text(parameters.at(String("a"))), "1");
    EXPECT_EQ(Text(parameters.at(String("b"))), " two ");
}

TEST(URL, PrefixPath)
{
    struct Case
    {
        const char* prefix;
        const char* expected;
    };
    // A slash is added between prefix and path when the prefix lacks one. An empty prefix must add
    // none, or the relative "x/" would turn into the absolute "/x/".
    const Case cases[] = {{"base", "base/x/"}, {"base/", "base/x/"}, {"", "x/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        URL url("x/f.txt");
        EXPECT_TRUE(url.PrefixPath(c.prefix));
        EXPECT_EQ(Text(url.GetPath()), c.expected);
    }
}

TEST(URL, EmptyText)
{
    URL url("net://h:81/a/b.c?k=v");
    // Empty text is accepted, not refused, and even the protocol is cleared rather than set to
    // "file".
    ASSERT_TRUE(url.SetURL(""));
    EXPECT_EQ(Text(url.GetProtocol()), "");
    EXPECT_EQ(Text(url.GetHost()), "");
    EXPECT_EQ(url.GetPort(), 0);
    EXPECT_EQ(Text(url.GetPathedFileName()), "");
    EXPECT_EQ(Text(url.GetQueryString()), "k=v");  // the parameters stay
}

TEST(URL, Ordering)
{
    URL a("net://a/x");
    URL b("net://b/x");
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    b.SetHost("a");
    // The port of a is still -1 while b now has 0. Neither URL may sort before the other, so the
    // two ways of having no port count as equal.
    b.SetPort(0);
    a.SetHost("a");
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(URL, Copying)
{
    URL a("net://u@h:81/x/y.z?b=2");
    // Changing a part before copying makes the original text outdated; a copy that took the old
    // text along without the need to rebuild it would still say "y.z".
    a.SetFileName("w");
    URL b(a);
    URL c;
    c = a;
    EXPECT_EQ(Text(b.GetURL()), "net://u@h:81/x/w.z?b=2");
    EXPECT_EQ(Text(c.GetURL()), "net://u@h:81/x/w.z?b=2");
}

TEST(URL, MalformedProtocol)
{
    // The capture has to exist before SetURL runs, or the message would be missed.
    LogCapture capture;
    URL url;
    // A drive letter with a colon reads as a protocol named "D". The table above shows the
    // accepted spelling, "D|/dir/file.txt".
    EXPECT_FALSE(url.SetURL("D:/dir/file.txt"));
    EXPECT_EQ(Text(url.GetProtocol()), "D");
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.core");
    EXPECT_EQ(capture.lines[0].type, Log::Error);
    EXPECT_EQ(capture.lines[0].text,
              "Malformed protocol identifier found in URL D:/dir/file.txt; expected D://, found D:/d.\n\n");
}

TEST(URL, MalformedProtocolAtTheEnd)
{
    LogCapture capture;
    URL url;
    EXPECT_FALSE(url.SetURL("net:"));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].text, "Malformed protocol identifier found in URL net:; expected net://, found net:.\n\n");
}

// Without a protocol name the address would come back from GetURL as a local path, which
// SetURL then refuses: the text is refused at once instead.
TEST(URL, ProtocolWithoutAName)
{
    LogCapture capture;
    URL url;
    EXPECT_FALSE(url.SetURL(":///C|/games/data.xml"));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].text,
              "Malformed protocol identifier found in URL :///C|/games/data.xml; the protocol has no name.\n\n");
}

// A NUL byte would cut the rebuilt address short: the text is refused, and the address is
// left as it was.
TEST(URL, NulByteIsRefused)
{
    LogCapture capture;
    URL url("http://127.0.0.1:8080/");
    const char text[] = "ht\0tp://127.0.0.1:8080/scores";
    // Built from a pointer range, since a plain C string would end at the NUL. The subtracted 1
    // leaves out the literal's own terminator.
    EXPECT_FALSE(url.SetURL(KIV::Core::String(text, text + sizeof(text) - 1)));
    EXPECT_EQ(Text(url.GetURL()), "http://127.0.0.1:8080/");
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].type, Log::Error);
    // The message shows the text up to the NUL byte, here "ht".
    EXPECT_EQ(capture.lines[0].text, "Malformed URL ht; it holds a NUL byte.\n\n");
}

TEST(URL, MalformedPort)
{
    LogCapture capture;
    URL url;
    EXPECT_FALSE(url.SetURL("net://h:abc/"));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.core");
    EXPECT_EQ(capture.lines[0].type, Log::Error);
    EXPECT_EQ(capture.lines[0].text, "Malformed port number found in URL net://h:abc/.\n\n");
}

// A port number too long for an int is malformed, not its low 32 bits: 4294975376 is
// 2^32 + 8080.
TEST(URL, PortBeyondAnIntIsMalformed)
{
    // The second number is too long even for 64 bits. The third, -(2^32 + 1), would wrap to -1,
    // the value that means no port was given, and so pass unnoticed.
    for (const char* text : {"http://h:4294975376/", "http://h:99999999999999999999/", "http://h:-4294967297/"}) {
        SCOPED_TRACE(text);
        // A new capture for each text, so that the count of one line holds in each round.
        LogCapture capture;
        URL url;
        EXPECT_FALSE(url.SetURL(text));
        EXPECT_NE(url.GetPort(), 8080);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].text, std::string("Malformed port number found in URL ") + text + ".\n\n");
    }
    URL largest;
    // The limit itself is accepted: this is the largest int.
    EXPECT_TRUE(largest.SetURL("http://h:2147483647/"));
    EXPECT_EQ(largest.GetPort(), 2147483647);
}

TEST(URL, PasswordNeverLogged)
{
    struct Case
    {
        const char* text;
        const char* logged;
    };
    // In a well-formed login just the password is masked. In the second text a slash is missing,
    // so the login cannot be told apart, and all between "net:" and "@" is hidden. The excerpt is
    // masked as well: its last two characters would otherwise be "/u", the start of the login.
    const Case cases[] = {
        {"net://user:secret@h:abc/", "Malformed port number found in URL net://user:***@h:abc/.\n\n"},
        {"net:/user:secret@h/",
         "Malformed protocol identifier found in URL net:***@h/; expected net://, found net:**.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture capture;
        URL url;
        EXPECT_FALSE(url.SetURL(c.text));
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].text, c.logged);
        // Looks for the password itself, so the test still fails if someone later copies a leaking
        // message into the expected text.
        EXPECT_EQ(capture.lines[0].text.find("secret"), std::string::npos);
    }
}
