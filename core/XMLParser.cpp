#include "core/XMLParser.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "core/StringUtilities.h"
#include "core/URL.h"
#include "core/Variant.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace KIV::Core
{

namespace
{

const unsigned INITIAL_CAPACITY = 4096;

// More distinct names than this in one document are made afresh at each use, so a hostile
// document cannot grow the table without bound.
const std::size_t NAME_TABLE_LIMIT = 4096;

const std::size_t NAME_SLOTS = 64;  // a power of two

// Repeated texts: the slots (a power of two), the longest text kept, and how far a kept
// text's hits may run ahead of its misses.
const std::size_t REPEAT_SLOTS = 1024;
const std::size_t REPEAT_LENGTH_LIMIT = 64;
const int REPEAT_CREDIT_LIMIT = 4;

// Texts compared here are short and mostly equal: a plain loop beats a call to memcmp.
inline bool Equal(const String& a, std::string_view b)
{
    if (a.Length() != b.size()) {
        return false;
    }
    const char* text = a.CString();
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (text[i] != b[i]) {
            return false;
        }
    }
    return true;
}


// Byte tables of the characters that end a word besides white space.
struct StopTable
{
    bool stops[256] = {};

    constexpr StopTable(const char* characters)
    {
        for (const char* c = characters; *c != '\0'; ++c) {
            stops[static_cast<unsigned char>(*c)] = true;
        }
        stops[static_cast<unsigned char>(' ')] = true;
        stops[static_cast<unsigned char>('\t')] = true;
        stops[static_cast<unsigned char>('\r')] = true;
        stops[static_cast<unsigned char>('\n')] = true;
    }
};

constexpr StopTable NAME_STOPS("/>");
constexpr StopTable ATTRIBUTE_NAME_STOPS("=/>");
constexpr StopTable VALUE_STOPS("/>");

// Eight bytes a step: a byte of the word equal to '\n' is zero after the exclusive or, and
// only zero bytes keep their top bit clear through the add, with no carry between bytes.
// The marks, one bit a byte, are summed by a multiply into the top byte: without the
// machine's population count instruction (not in the baseline instruction set) the
// compiler's count is a call.
inline int CountLineFeeds(const char* first, const char* last)
{
    const std::uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
    int count = 0;
    for (; last - first >= 8; first += 8) {
        std::uint64_t word;
        std::memcpy(&word, first, 8);
        word ^= 0x0A0A0A0A0A0A0A0Aull;
        const std::uint64_t kept = ((word & lows) + lows) | word;
        const std::uint64_t marks = (~kept & ~lows) >> 7;  // 0 or 1 in each byte
        count += static_cast<int>((marks * 0x0101010101010101ull) >> 56);
    }
    for (; first < last; ++first) {
        count += *first == '\n';
    }
    return count;
}

// Names and repeated texts are short: eight bytes a step, each step a multiply and a fold.
inline unsigned Hash(std::string_view text)
{
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; left -= 8, at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    // The last few bytes as overlapping loads, since the length is part of the hash: a
    // copy byte by byte into a word would stall the load of that word.
    if (left > 0) {
        std::uint64_t word;
        if (left >= 4) {
            std::uint32_t first, last;
            std::memcpy(&first, at, 4);
            std::memcpy(&last, at + left - 4, 4);
            word = first | (static_cast<std::uint64_t>(last) << 32);
        } else {
            word = static_cast<unsigned char>(at[0]) | (static_cast<unsigned char>(at[left / 2]) << 8) |
                   (static_cast<unsigned char>(at[left - 1]) << 16);
        }
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    return static_cast<unsigned>(hash);
}

}

XMLParser::XMLParser() = default;

XMLParser::~XMLParser()
{
    std::free(buffer);
}

void XMLParser::RegisterCDATATag(const String& name)
{
    if (!name.Empty()) {
        cdataTags.insert(name.ToLower());
    }
}

void XMLParser::SetCDATASectionsSeparate(bool separate)
{
    separateCDATA = separate;
}

int XMLParser::GetLineNumber() const
{
    return lineNumber;
}

void XMLParser::HandleElementStart(const String&, const Dictionary&)
{
}

void XMLParser::HandleElementEnd(const String&)
{
}

void XMLParser::HandleData(const String&)
{
}

void XMLParser::HandleCDATA(const String&)
{
}

bool XMLParser::Parse(Stream* input)
{
    if (input == nullptr) {
        Log::Message("kiv.core", Log::Warning, "XML parse error on line %d of %s.", 1, "(no stream)");
        return false;
    }

    stream = input;
    capacity = INITIAL_CAPACITY;
    buffer = static_cast<char*>(std::realloc(buffer, capacity));
    cursor = 0;
    valid = 0;
    depth = 0;
    lineNumber = 1;
    endOfStream = false;
    rootSeen = false;
    pendingText.clear();
    Fill();

    // A byte-order mark, as editors write it in front of UTF-8 files.
    if (Ensure(3) && std::memcmp(buffer + cursor, "\xEF\xBB\xBF", 3) == 0) {
        cursor += 3;
    }
    // Only the one declaration in front of the document is skipped.
    bool ok = !PeekString("<?", 2, true) || FindString(">", 1, scratch);
    while (ok) {
        if (!DeliverTextInBuffer() && (!FindString("<", 1, pendingText) || !SkipWhitespace())) {
            ok = false;  // the stream ended before the root element was complete
            break;
        }
        const char next = buffer[cursor];
        if (next == '!' && PeekString("!--", 3, true)) {
            scratch.clear();
            ok = FindString("-->", 3, scratch);
            continue;
        }
        if (next == '!' && PeekString("![CDATA[", 8, true)) {
            if (!separateCDATA) {
                ok = depth > 0 && FindString("]]>", 3, pendingText);
                continue;
            }
            scratch.clear();
            ok = depth > 0 && FindString("]]>", 3, scratch) && DeliverPending();
            if (ok && !scratch.empty()) {
                HandleCDATA(String(scratch.data(), scratch.data() + scratch.size()));
            }
            continue;
        }
        if (next == '/') {
            ++cursor;
            ok = ReadEndTag();
        } else {
            ok = ReadStartTag();
        }
        if (ok && depth == 0) {
            StopBehindRoot();
            break;
        }
    }

    pendingText.clear();
    attributes.Clear();
    values.clear();
    names.clear();
    nameStrings.clear();
    spilledNames.clear();
    repeats.clear();
    std::free(buffer);
    buffer = nullptr;
    capacity = 0;
    valid = 0;
    cursor = 0;
    if (!ok) {
        return Fail();
    }
    stream = nullptr;
    return true;
}

bool XMLParser::Fail()
{
    const char* url = stream != nullptr ? stream->GetSourceURL().GetURL().CString() : "";
    Log::Message("kiv.core", Log::Warning, "XML parse error on line %d of %s.", lineNumber, url);
    stream = nullptr;
    return false;
}

void XMLParser::StopBehindRoot()
{
    // Whatever follows the root belongs to the caller: hand the read-ahead back.
    const unsigned unread = valid - cursor;
    if (unread > 0) {
        stream->Seek(-static_cast<long>(unread), 1);
    }
    cursor = valid;
}

const String& XMLParser::Name(std::string_view text)
{
    const unsigned hash = Hash(text);
    if (names.empty()) {
        names.resize(NAME_SLOTS);
    }
    const std::size_t mask = names.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot& slot = names[i];
        if (slot.name == nullptr) {
            if (nameStrings.size() >= NAME_TABLE_LIMIT) {
                return spilledNames.emplace_back(text.data(), text.data() + text.size());
            }
            String& made = nameStrings.emplace_back(text.data(), text.data() + text.size());
            String interned = made;  // the copy interns it, so later copies only count references
            slot.hash = hash;
            slot.name = &made;
            if (nameStrings.size() * 2 > names.size()) {
                GrowNames();
            }
            return made;
        }
        if (slot.hash == hash && Equal(*slot.name, text)) {
            return *slot.name;
        }
    }
}

void XMLParser::GrowNames()
{
    std::vector<NameSlot> old(names.size() * 2);
    old.swap(names);
    const std::size_t mask = names.size() - 1;
    for (const NameSlot& slot : old) {
        if (slot.name != nullptr) {
            std::size_t i = slot.hash & mask;
            while (names[i].name != nullptr) {
                i = (i + 1) & mask;
            }
            names[i] = slot;
        }
    }
}

const String* XMLParser::Repeated(std::string_view text)
{
    if (text.empty() || text.size() > REPEAT_LENGTH_LIMIT) {
        return nullptr;
    }
    if (repeats.empty()) {
        repeats.resize(REPEAT_SLOTS);
    }
    const unsigned hash = Hash(text);
    RepeatSlot& slot = repeats[hash & (REPEAT_SLOTS - 1)];
    if (!slot.text.Empty()) {
        if (slot.hash == hash && Equal(slot.text, text)) {
            slot.credit = std::min(slot.credit + 1, REPEAT_CREDIT_LIMIT);
            return &slot.text;
        }
        // A kept text gives way only when others come more often than it does, so that a
        // text met once cannot push out one that repeats.
        if (--slot.credit > 0) {
            return nullptr;
        }
        slot.text.Clear();
    } else if (slot.seen && slot.hash == hash) {
        slot.seen = false;
        slot.credit = 1;
        slot.text = String(text.data(), text.data() + text.size());
        return &slot.text;
    }
    // Texts seen once are only noted: many never come again, and keeping them would cost
    // a string each.
    slot.hash = hash;
    slot.seen = true;
    return nullptr;
}

bool XMLParser::DeliverPending()
{
    if (pendingText.empty()) {
        return true;
    }
    if (depth == 0) {
        // Outside the root only white space may stand (line ends around the root, after the
        // declaration); it is no one's text.
        const bool blank = std::all_of(pendingText.begin(), pendingText.end(), IsWhitespace);
        pendingText.clear();
        return blank;
    }
    DeliverText(pendingText);
    pendingText.clear();
    return true;
}

void XMLParser::DeliverText(std::string_view text)
{
    if (const String* kept = Repeated(text)) {
        HandleData(*kept);
        return;
    }
    HandleData(String(text.data(), text.data() + text.size()));
}

bool XMLParser::DeliverTextInBuffer()
{
    if (depth == 0 || !pendingText.empty()) {
        return false;
    }
    const char* start = buffer + cursor;
    const char* end = buffer + valid;
    const char* open = static_cast<const char*>(std::memchr(start, '<', end - start));
    // A comment or CDATA section may carry the text on, and white space behind the '<' is
    // skipped by a refilling primitive: those go the collecting way.
    if (open == nullptr || open + 1 == end || open[1] == '!' || IsWhitespace(open[1])) {
        return false;
    }
    lineNumber += CountLineFeeds(start, open);
    cursor = static_cast<unsigned>(open + 1 - buffer);
    if (open > start) {
        DeliverText(std::string_view(start, open - start));
    }
    return true;
}

bool XMLParser::ReadStartTag()
{
    if (depth == 0 && rootSeen) {
        return false;  // a second root
    }
    if (!DeliverPending()) {
        return false;
    }
    ++depth;
    rootSeen = true;

    std::string_view word;
    if (!FindWord(NAME_STOPS.stops, word)) {
        return false;
    }
    spilledNames.clear();
    const String& name = Name(word);
    if (!attributes.IsEmpty()) {
        attributes.Clear();
    }
    if (!SkipWhitespace()) {
        return false;
    }
    if (buffer[cursor] != '>' && buffer[cursor] != '/' && !ReadAttributes()) {
        return false;
    }
    if (PeekString(">", 1, true)) {
        HandleElementStart(name, attributes);
    } else if (PeekString("/>", 2, true)) {
        HandleElementStart(name, attributes);
        HandleElementEnd(name);
        --depth;
        return true;
    } else {
        return false;
    }

    if (!cdataTags.empty() && cdataTags.count(name.ToLower()) != 0) {
        return ReadCDATAContent(name);
    }
    return true;
}

bool XMLParser::ReadAttributes()
{
    // The n-th attribute's value is made in the n-th variant here, whose block the dictionary
    // shares. Cleared at the tag's start, the dictionary leaves the block to the variant
    // alone (unless a handler kept a copy), and setting a string reuses it.
    for (std::size_t count = 0;; ++count) {
        if (count == values.size()) {
            values.emplace_back();
        }
        Variant& variant = values[count];
        std::string_view word;
        if (!FindWord(ATTRIBUTE_NAME_STOPS.stops, word)) {
            return false;
        }
        const String& key = Name(word);  // used before the next name is made
        // Values are made for the variant and moved in: they rarely repeat, so interning them
        // would cost more than it saves.
        if (!PeekString("=", 1, true)) {
            variant.Set(String());
        } else if (!SkipWhitespace()) {
            return false;
        } else if (buffer[cursor] == '"' || buffer[cursor] == '\'') {
            const char quote[2] = {buffer[cursor], '\0'};
            ++cursor;
            const char* start = buffer + cursor;
            const char* end = static_cast<const char*>(std::memchr(start, quote[0], valid - cursor));
            if (end != nullptr) {
                // The usual case: the whole value is in the buffer already.
                lineNumber += CountLineFeeds(start, end);
                variant.Set(String(start, end));
                cursor = static_cast<unsigned>(end - buffer) + 1;
            } else {
                value.clear();
                if (!FindString(quote, 1, value)) {
                    return false;
                }
                variant.Set(String(value.data(), value.data() + value.size()));
            }
        } else {
            std::string_view bare;
            if (!FindWord(VALUE_STOPS.stops, bare)) {
                return false;
            }
            variant.Set(String(bare.data(), bare.data() + bare.size()));
        }
        attributes.Set(key, variant);
        if (!SkipWhitespace()) {
            return false;
        }
        const char next = buffer[cursor];
        if (next == '/' || next == '>') {
            return true;
        }
    }
}

bool XMLParser::ReadCDATAContent(const String& name)
{
    const String lowerName = name.ToLower();
    for (;;) {
        if (!FindString("<", 1, pendingText)) {
            return false;
        }
        // Anything but this element's own end tag is content, kept exactly as written.
        if (!Ensure(1)) {
            return false;
        }
        if (buffer[cursor] != '/') {
            pendingText.push_back('<');
            continue;
        }
        ++cursor;
        std::string& closing = scratch;  // an end tag's text, kept in case it is content
        closing.clear();
        bool closed = false;
        for (;;) {
            if (cursor == valid && !Fill()) {
                return false;
            }
            const char c = buffer[cursor];
            if (c == '<') {
                break;  // not an end tag after all; this '<' is looked at again
            }
            ++cursor;
            if (c == '>') {
                closed = true;
                break;
            }
            closing.push_back(c);
        }
        lineNumber += CountLineFeeds(closing.data(), closing.data() + closing.size());
        if (closed) {
            const String tag(closing.data(), closing.data() + closing.size());
            if (StringUtilities::StripWhitespace(tag).ToLower() == lowerName) {
                DeliverPending();
                HandleElementEnd(name);
                --depth;
                return true;
            }
        }
        pendingText.append("</");
        pendingText.append(closing);
        if (closed) {
            pendingText.push_back('>');
        }
    }
}

bool XMLParser::ReadEndTag()
{
    if (depth == 0) {
        return false;  // nothing is open
    }
    if (!DeliverPending()) {
        return false;
    }
    std::string_view name;
    const char* start = buffer + cursor;
    const char* close = static_cast<const char*>(std::memchr(start, '>', valid - cursor));
    if (close != nullptr) {
        // The usual case: the whole tag is in the buffer already.
        lineNumber += CountLineFeeds(start, close);
        name = std::string_view(start, close - start);
        cursor = static_cast<unsigned>(close - buffer) + 1;
    } else {
        scratch.clear();
        if (!FindString(">", 1, scratch)) {
            return false;
        }
        name = scratch;
    }
    while (!name.empty() && IsWhitespace(name.front())) {
        name.remove_prefix(1);
    }
    while (!name.empty() && IsWhitespace(name.back())) {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        return false;
    }
    spilledNames.clear();
    HandleElementEnd(Name(name));
    --depth;
    return true;
}

bool XMLParser::Fill()
{
    if (endOfStream) {
        return false;
    }
    if (cursor > 0) {
        std::memmove(buffer, buffer + cursor, valid - cursor);
        valid -= cursor;
        cursor = 0;
    }
    if (valid == capacity) {
        // Only a look-ahead longer than the buffer gets here.
        capacity *= 2;
        buffer = static_cast<char*>(std::realloc(buffer, capacity));
    }
    const unsigned count = stream->Read(buffer + valid, capacity - valid);
    if (count == 0) {
        endOfStream = true;
        return false;
    }
    valid += count;
    return true;
}

bool XMLParser::EnsureRun(unsigned count)
{
    while (valid - cursor < count) {
        if (!Fill()) {
            return false;
        }
    }
    return true;
}

bool XMLParser::SkipWhitespaceRun()
{
    for (;;) {
        while (cursor < valid) {
            const char c = buffer[cursor];
            if (!IsWhitespace(c)) {
                return true;
            }
            if (c == '\n') {
                ++lineNumber;
            }
            ++cursor;
        }
        if (!Fill()) {
            return false;
        }
    }
}

bool XMLParser::FindWord(const bool* stops, std::string_view& out)
{
    if (!SkipWhitespace()) {
        return false;
    }
    unsigned start = cursor;
    while (cursor < valid) {
        if (stops[static_cast<unsigned char>(buffer[cursor])]) {
            out = std::string_view(buffer + start, cursor - start);
            return !out.empty();
        }
        ++cursor;
    }
    // The word runs on past the bytes read so far: keep its start before refilling.
    scratch.assign(buffer + start, cursor - start);
    for (;;) {
        if (!Fill()) {
            return false;  // a word running into the end of the stream is a broken tag
        }
        start = cursor;
        while (cursor < valid) {
            if (stops[static_cast<unsigned char>(buffer[cursor])]) {
                scratch.append(buffer + start, cursor - start);
                out = scratch;
                return true;
            }
            ++cursor;
        }
        scratch.append(buffer + start, cursor - start);
    }
}

bool XMLParser::FindString(const char* terminator, unsigned length, std::string& out)
{
    const char first = terminator[0];
    for (;;) {
        // The terminator's first character is searched for, then the rest compared in place,
        // so a terminator preceded by a partial copy of itself ("]]]>") is still found.
        const char* start = buffer + cursor;
        const char* end = buffer + valid;
        const char* hit = static_cast<const char*>(std::memchr(start, first, end - start));
        if (hit == nullptr) {
            out.append(start, end);
            lineNumber += CountLineFeeds(start, end);
            cursor = valid;
            if (!Fill()) {
                return false;
            }
            continue;
        }
        out.append(start, hit);
        lineNumber += CountLineFeeds(start, hit);
        cursor = static_cast<unsigned>(hit - buffer);
        if (length > 1 && !Ensure(length)) {
            // Too few bytes left for the terminator: the rest is text, and the stream ended.
            out.append(buffer + cursor, buffer + valid);
            lineNumber += CountLineFeeds(buffer + cursor, buffer + valid);
            cursor = valid;
            return false;
        }
        unsigned matched = 1;
        while (matched < length && buffer[cursor + matched] == terminator[matched]) {
            ++matched;
        }
        if (matched == length) {
            cursor += length;
            return true;
        }
        out.push_back(first);
        ++cursor;
    }
}

}
