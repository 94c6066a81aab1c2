// A small streaming reader for an XML subset. A subclass overrides the three callbacks and
// calls Parse: element starts (with their attributes as string variants), text and element
// ends arrive in document order. The reader builds no tree, does not match end tags against
// start tags and leaves character and entity references (&amp;, &#65;) as written; that
// decoding is the caller's. Elements registered as CDATA tags deliver their content raw.
// CDATA sections join the text around them unless the caller asks to have them apart.
//
//     class Counter : public XMLParser
//     {
//         void HandleElementStart(const String& name, const Dictionary&) override { ++count; }
//         int count = 0;
//     };
//     Counter counter;
//     bool ok = counter.Parse(stream);  // false, with a logged line, for malformed input
#pragma once

#include "core/Dictionary.h"
#include "core/Export.h"
#include "core/String.h"
#include "core/Variant.h"

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace KIV::Core
{

class Stream;

class KIV_CORE_API XMLParser
{
public:
    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Content of elements of this name (compared without case) is delivered as raw text.
    void RegisterCDATATag(const String& name);

    // A CDATA section's content is joined to the text around it, as written, unless sections
    // are kept separate: then the text before a section is delivered first and the section's
    // content arrives on its own through HandleCDATA. A caller that decodes references in
    // text needs this, since a section's "&amp;" is four characters, not an entity.
    void SetCDATASectionsSeparate(bool separate);

    // Reads one document from the stream (not owned) up to the end of its root element and
    // leaves the stream directly behind the root's end tag. False, after logging
    // "XML parse error on line <n> of <url>." on "kiv.core", when the document is malformed:
    // an element left open, a broken tag, a stray end tag, text outside the root or no root.
    // Events already delivered stay delivered.
    bool Parse(Stream* stream);

    int GetLineNumber() const;  // the line reached, 1-based

protected:
    // Pending text is delivered just before the next start or end tag; it is not trimmed, and
    // text interrupted by comments or (unless kept separate) CDATA sections arrives as one
    // piece.
    virtual void HandleElementStart(const String& name, const Dictionary& attributes);
    virtual void HandleElementEnd(const String& name);
    virtual void HandleData(const String& text);
    // Only with sections kept separate: a section's content exactly as written, never empty.
    virtual void HandleCDATA(const String& text);

private:
    static bool IsWhitespace(char c);  // the four bytes XML counts as white space

    // Buffer primitives. Each refills from the stream when it reaches the end of the bytes
    // read so far, moving the unread bytes to the front; a view into the buffer is therefore
    // valid only until the next primitive.
    KIV_CORE_LOCAL bool Fill();                    // false at the end of the stream
    bool Ensure(unsigned count);                   // at least count unread bytes, growing the buffer
    KIV_CORE_LOCAL bool EnsureRun(unsigned count); // Ensure's loop, refilling
    bool SkipWhitespace();                         // false at the end of the stream
    KIV_CORE_LOCAL bool SkipWhitespaceRun();       // SkipWhitespace's loop, refilling
    bool PeekString(const char* text, unsigned length, bool consume);
    // A word ends at white space or a byte marked in stops; false when it is empty or runs
    // into the end of the stream.
    KIV_CORE_LOCAL bool FindWord(const bool* stops, std::string_view& out);
    // Appends everything up to the terminator, which is consumed and not appended.
    KIV_CORE_LOCAL bool FindString(const char* terminator, unsigned length, std::string& out);

    KIV_CORE_LOCAL bool ReadStartTag();
    KIV_CORE_LOCAL bool ReadEndTag();
    KIV_CORE_LOCAL bool ReadAttributes();
    KIV_CORE_LOCAL bool ReadCDATAContent(const String& name);
    KIV_CORE_LOCAL bool DeliverPending();          // false for text outside the root element
    KIV_CORE_LOCAL void DeliverText(std::string_view text);
    // The usual text between tags, wholly in the buffer, inside the root, with nothing pending
    // and a start or end tag behind it (which would deliver it at once): handed out from the
    // buffer without being collected. True when it was, with the cursor behind the '<'.
    KIV_CORE_LOCAL bool DeliverTextInBuffer();
    KIV_CORE_LOCAL void StopBehindRoot();
    KIV_CORE_LOCAL bool Fail();

    // Names repeat through a document: each distinct one is made (and interned) once per
    // parse and shared by every tag that uses it. The strings stay where they are made, so
    // a reference to one outlives the table's growth.
    KIV_CORE_LOCAL const String& Name(std::string_view text);
    KIV_CORE_LOCAL void GrowNames();
    // Short texts between tags (line ends and indentation, above all) repeat too. A text
    // seen a second time is kept, so that later ones are handed the kept string instead of a
    // new one; null when the text is not kept.
    KIV_CORE_LOCAL const String* Repeated(std::string_view text);

    Stream* stream = nullptr;
    unsigned cursor = 0;            // offset of the next unread byte
    char* buffer = nullptr;
    unsigned capacity = 0;
    unsigned valid = 0;             // bytes of the buffer read from the stream
    int depth = 0;
    std::string pendingText;        // text collected since the last callback
    std::set<String> cdataTags;     // lower case
    int lineNumber = 1;
    bool endOfStream = false;
    bool rootSeen = false;
    bool separateCDATA = false;

    // Reused from tag to tag so that a parse allocates only for what it hands out.
    Dictionary attributes;
    std::vector<Variant> values;  // one for each attribute of the tag, in order
    std::string scratch;
    std::string value;

    struct NameSlot
    {
        unsigned hash = 0;
        const String* name = nullptr;  // null: a free slot
    };
    std::vector<NameSlot> names;      // open addressing, at most half full
    std::deque<String> nameStrings;   // the names of the table, never moved
    std::deque<String> spilledNames;  // names made when the table is full, kept for one tag

    // One slot per hash bucket, the newest text in it replacing the last.
    struct RepeatSlot
    {
        unsigned hash = 0;
        bool seen = false;  // a text of this hash was seen once; kept when it comes again
        int credit = 0;     // hits less misses of the kept text, at most a few
        String text;        // the kept text, or empty
    };
    std::vector<RepeatSlot> repeats;
};

// --- Inline bodies ---

inline bool XMLParser::IsWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool XMLParser::SkipWhitespace()
{
    // Most calls stand on a byte that is not white space already.
    if (cursor < valid && !IsWhitespace(buffer[cursor])) {
        return true;
    }
    return SkipWhitespaceRun();
}

inline bool XMLParser::Ensure(unsigned count)
{
    return valid - cursor >= count || EnsureRun(count);
}

inline bool XMLParser::PeekString(const char* text, unsigned length, bool consume)
{
    if (!SkipWhitespace() || !Ensure(length)) {
        return false;
    }
    for (unsigned i = 0; i < length; ++i) {
        if (buffer[cursor + i] != text[i]) {
            return false;
        }
    }
    if (consume) {
        cursor += length;
    }
    return true;
}

}
