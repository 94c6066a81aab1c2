// The translator registry and the segment walk.
#include "system/Locale.h"

#include "core/Log.h"
#include "core/StringUtilities.h"

#include <map>
#include <string>

namespace KIV::System
{

// Expands bracketed segments by asking registered translators, gathering the text in one buffer.
// RegisterTranslator fills a map from name to translator that exists only between OnLibraryStartup
// and OnLibraryShutdown. Translate passes its input to TranslateNested, which scans left to right,
// looks segments up and calls itself on each result. One Budget travels through all levels, so the
// limits hold for the whole call.
Translator::~Translator() = default;

namespace
{

std::map<KIV::Core::String, Translator*>* translators = nullptr;

}

void Locale::OnLibraryStartup()
{
    if (!translators) {
        translators = new std::map<KIV::Core::String, Translator*>();
    }
}

void Locale::OnLibraryShutdown()
{
    if (translators) {
        for (auto& entry : *translators) {
            delete entry.second;
        }
        delete translators;
        // Null again, so that later registrations and translations take their paths for a missing
        // registry.
        translators = nullptr;
    }
}

// One object must not stand under two names, because each entry would delete it.
void Locale::RegisterTranslator(const char* name, Translator* translator)
{
    if (!translators) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error, "Locale: no registry for translator '%s'",
                                name ? name : "");
        // Ownership passed with the call, so a refused translator is deleted here and the caller
        // must not use it again.
        delete translator;
        return;
    }
    const KIV::Core::String key(name);
    auto found = translators->find(key);
    if (found != translators->end()) {
        if (found->second == translator) {
            return;   // already ours: deleting it would leave the entry dangling
        }
        delete found->second;
        if (!translator) {
            translators->erase(found);
            return;
        }
        found->second = translator;
    } else if (translator) {
        (*translators)[key] = translator;
    }
}

namespace
{

// What one call has spent so far, shared by its nested translations.
struct Budget
{
    int segments = 0;
    bool exhausted = false;
    // Passing the depth limit does not stop the call, so a flag of its own keeps that warning to
    // one per call.
    bool nestingLogged = false;
};

void Exhaust(Budget& budget)
{
    if (!budget.exhausted) {
        budget.exhausted = true;
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Warning,
                                "Locale: translation larger than %d segments or %u bytes, cut off there",
                                Locale::MAX_SEGMENTS, Locale::MAX_OUTPUT);
    }
}

// Appends whole pieces only, so a cut never splits a character.
bool Emit(std::string& out, const char* text, unsigned length, Budget& budget)
{
    if (budget.exhausted) {
        return false;
    }
    // The subtraction cannot wrap, since out starts empty and grows only here. With 1048570 bytes
    // gathered, a piece of 6 still fits and one of 7 is refused whole.
    if (length > Locale::MAX_OUTPUT - out.size()) {
        Exhaust(budget);
        return false;
    }
    out.append(text, length);
    return true;
}

// pos is the first byte not yet emitted. For "a [ui:x] b" open is 2 and close is 7: "ui" is asked
// for "x", "a " and the result are emitted, and the scan goes on at 8.
int TranslateNested(std::string& out, const KIV::Core::String& in, int depth, Budget& budget)
{
    const char* text = in.CString();
    if (depth > Locale::MAX_NESTING) {
        if (!budget.nestingLogged) {
            budget.nestingLogged = true;
            KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Warning,
                                    "Locale: translation nested deeper than %d levels, left as it stands: %s",
                                    Locale::MAX_NESTING, text);
        }
        Emit(out, text, in.Length(), budget);
        return 0;
    }
    unsigned pos = 0;
    int count = 0;
    for (;;) {
        const unsigned open = in.Find("[", 1, pos);
        if (open == KIV::Core::String::npos) {
            break;
        }
        // The first "]" closes, so "[a[b]" is one segment, "a[b". Without a "]" the rest is plain
        // text for the last Emit.
        const unsigned close = in.Find("]", 1, open + 1);
        if (close == KIV::Core::String::npos) {
            break;
        }
        if (budget.segments >= Locale::MAX_SEGMENTS) {
            Exhaust(budget);
            return count;
        }
        ++budget.segments;
        const KIV::Core::String segment = in.Substring(open + 1, close - open - 1);
        KIV::Core::String keyPart = segment;
        std::vector<KIV::Core::String> args;
        // Arguments are split off before the colon is sought, so "[greet,10:30]" has the key
        // "greet" and names no translator.
        const unsigned comma = segment.Find(",", 1);
        if (comma != KIV::Core::String::npos) {
            keyPart = segment.Substring(0, comma);
            KIV::Core::StringUtilities::ExpandString(args, segment.Substring(comma + 1), ',');
        }

        KIV::Core::String result;
        bool translated = false;
        const unsigned colon = keyPart.Find(":", 1);
        if (colon != KIV::Core::String::npos) {
            auto found = translators->find(keyPart.Substring(0, colon));
            if (found != translators->end()) {
                translated = found->second->Translate(result, keyPart.Substring(colon + 1), args);
            }
        } else {
            for (auto& entry : *translators) {
                // Drops whatever a translator that declined may have written.
                result.Clear();
                if (entry.second->Translate(result, keyPart, args)) {
                    translated = true;
                    break;
                }
            }
        }

        if (translated) {
            if (!Emit(out, text + pos, open - pos, budget)) {
                return count;
            }
            // The nested count is dropped: only segments of the caller's own text are reported.
            TranslateNested(out, result, depth + 1, budget);
            ++count;
        } else if (!Emit(out, text + pos, close + 1 - pos, budget)) {
            return count;
        }
        // The nested call may have used up the budget; going on would look up segments whose text
        // can no longer be emitted.
        if (budget.exhausted) {
            return count;
        }
        pos = close + 1;
    }
    Emit(out, text + pos, in.Length() - pos, budget);
    return count;
}

}

int Locale::Translate(KIV::Core::String& out, const KIV::Core::String& in)
{
    if (!translators || translators->empty()) {
        out.Append(in);
        return 0;
    }
    // Gathered apart and appended once: a string's buffer grows in steps of a kilobyte, and
    // where each growth is a copy (the sanitizers' allocator copies on every realloc) an output
    // of a megabyte appended piece by piece would be copied about a thousand times.
    std::string gathered;
    Budget budget;
    const int count = TranslateNested(gathered, in, 0, budget);
    out.Append(gathered.data(), unsigned(gathered.size()));
    return count;
}

}
