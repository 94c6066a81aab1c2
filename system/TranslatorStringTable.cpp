// String tables: bounded loading and argument substitution.
#include "system/TranslatorStringTable.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "core/Stream.h"
#include "core/StreamLocator.h"
#include "core/StringUtilities.h"

namespace KIV::System
{

namespace
{

// Turns one line into an entry. Blank lines, lines starting with "#" and lines without a comma are
// dropped silently, so they never make a table malformed. When a key occurs twice, the later line
// wins.
void AddLine(std::map<KIV::Core::String, KIV::Core::String>& entries, const std::string& line)
{
    const KIV::Core::String stripped = KIV::Core::StringUtilities::StripWhitespace(KIV::Core::String(line.c_str()));
    if (stripped.Empty() || stripped.CString()[0] == '#') {
        return;
    }
    const unsigned comma = stripped.Find(",", 1);
    if (comma == KIV::Core::String::npos) {
        return;
    }
    entries[KIV::Core::StringUtilities::StripWhitespace(stripped.Substring(0, comma))] =
        KIV::Core::StringUtilities::StripWhitespace(stripped.Substring(comma + 1));
}

}

bool TranslatorStringTable::LoadEntries(const KIV::Core::URL& url)
{
    // With no listener passed, the opened stream's reference belongs to this function; adopting it
    // releases the stream on every return path.
    const KIV::Core::Reference<KIV::Core::Stream> stream =
        KIV::Core::AdoptReference(KIV::Core::StreamLocator::OpenStream(url, KIV::Core::Stream::StreamMode::Read, nullptr));
    if (!stream) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error, "String table: cannot open '%s'",
                                url.GetURL().CString());
        return false;
    }
    // Parsed aside and taken over only when the whole table is sound.
    std::map<KIV::Core::String, KIV::Core::String> loaded;
    // Lives outside the read loop because a line may straddle two 1024-byte reads; its first part
    // waits here for the rest.
    std::string line;
    char buffer[1024];
    unsigned total = 0;
    bool sound = true;
    for (;;) {
        const unsigned count = stream->Read(buffer, sizeof(buffer));
        if (count == 0) {
            break;
        }
        total += count;
        // Tested after each read, so the sum passes the limit by at most one buffer and cannot
        // wrap. A table of exactly 16777216 bytes still loads.
        if (total > MAX_TABLE_SIZE) {
            KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                                    "String table: '%s' is larger than %u bytes", url.GetURL().CString(),
                                    MAX_TABLE_SIZE);
            sound = false;
            break;
        }
        for (unsigned i = 0; i < count && sound; ++i) {
            if (buffer[i] == '\n') {
                AddLine(loaded, line);
                line.clear();
            } else if (buffer[i] != 0) {
                // Zero bytes never get here, so the c_str() conversion in AddLine sees the whole
                // line. The 65537th character is the one that fails the table.
                line.push_back(buffer[i]);
                if (line.size() > MAX_LINE_LENGTH) {
                    KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                                            "String table: '%s' has a line longer than %u characters",
                                            url.GetURL().CString(), MAX_LINE_LENGTH);
                    sound = false;
                }
            }
        }
        if (!sound) {
            break;
        }
    }
    if (!sound) {
        return false;
    }
    // The last line may lack a newline; after a final newline this is empty and AddLine ignores
    // it.
    AddLine(loaded, line);
    // Merges rather than replaces: keys loaded or set earlier stay unless this table names them
    // again.
    for (auto& entry : loaded) {
        entries[entry.first] = entry.second;
    }
    return true;
}

void TranslatorStringTable::SetEntry(const KIV::Core::String& key, const KIV::Core::String& value)
{
    // The key is stored as given, without the stripping that table lines get, and must match the
    // name Translate builds exactly.
    entries[key] = value;
}

bool TranslatorStringTable::Translate(KIV::Core::String& out, const KIV::Core::String& key,
                                      const std::vector<KIV::Core::String>& args)
{
    const KIV::Core::String* value = nullptr;
    // Most specific name first: key "k" with arguments "a" and "b" tries "k:a:b", "k:a", then "k".
    // Testing before the decrement lets the unsigned counter reach 0 and stop there.
    for (size_t used = args.size() + 1; used-- > 0 && !value;) {
        KIV::Core::String name = key;
        for (size_t i = 0; i < used; ++i) {
            name.Append(':');
            name.Append(args[i]);
        }
        auto found = entries.find(name);
        if (found != entries.end()) {
            value = &found->second;
        }
    }
    // Nothing has been appended to out yet, so a failed lookup leaves it unchanged.
    if (!value) {
        return false;
    }
    // "\#" is a literal "#" wherever it stands; a plain "#" takes the next argument while
    // there is one and stays as it is after that.
    // Plain text is appended a run at a time: a string's buffer grows in steps of a kilobyte,
    // and where each growth is a copy a long entry appended a character at a time would be
    // copied once per kilobyte.
    const char* text = value->CString();
    const unsigned length = value->Length();
    // Counts from the first argument even when the name matched already contains it. With the
    // single argument "3", "Door # of \# #" becomes "Door 3 of # #".
    size_t arg = 0;
    unsigned run = 0;
    for (unsigned i = 0; i < length; ++i) {
        const bool escape = text[i] == '\\' && i + 1 < length && text[i + 1] == '#';
        const bool placeholder = text[i] == '#' && arg < args.size();
        if (!escape && !placeholder) {
            continue;
        }
        out.Append(text + run, i - run);
        if (escape) {
            out.Append('#');
            ++i;
        } else {
            // Inserted as it is: a "#" inside an argument is not scanned again.
            out.Append(args[arg++]);
        }
        // For an escape, i already stands on the "#", so the next run starts after both
        // characters.
        run = i + 1;
    }
    out.Append(text + run, length - run);
    return true;
}

}
