// The translator registry and the segment walk.
#include "system/Locale.h"

#include "core/Log.h"
#include "core/StringUtilities.h"

#include <map>

namespace KIV::System
{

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
        translators = nullptr;
    }
}

void Locale::RegisterTranslator(const char* name, Translator* translator)
{
    if (!translators) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error, "Locale: no registry for translator '%s'",
                                name ? name : "");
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

int Locale::Translate(KIV::Core::String& out, const KIV::Core::String& in)
{
    return Translate(out, in, 0);
}

int Locale::Translate(KIV::Core::String& out, const KIV::Core::String& in, int depth)
{
    if (!translators || translators->empty()) {
        out.Append(in);
        return 0;
    }
    if (depth > MAX_NESTING) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Warning,
                                "Locale: translation nested deeper than %d levels, left as it stands: %s",
                                MAX_NESTING, in.CString());
        out.Append(in);
        return 0;
    }
    const char* text = in.CString();
    unsigned pos = 0;
    int count = 0;
    for (;;) {
        const unsigned open = in.Find("[", 1, pos);
        if (open == KIV::Core::String::npos) {
            break;
        }
        const unsigned close = in.Find("]", 1, open + 1);
        if (close == KIV::Core::String::npos) {
            break;
        }
        const KIV::Core::String segment = in.Substring(open + 1, close - open - 1);
        KIV::Core::String keyPart = segment;
        std::vector<KIV::Core::String> args;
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
                result.Clear();
                if (entry.second->Translate(result, keyPart, args)) {
                    translated = true;
                    break;
                }
            }
        }

        if (translated) {
            out.Append(text + pos, open - pos);
            Translate(out, result, depth + 1);
            ++count;
        } else {
            out.Append(text + pos, close + 1 - pos);
        }
        pos = close + 1;
    }
    out.Append(text + pos, in.Length() - pos);
    return count;
}

}
