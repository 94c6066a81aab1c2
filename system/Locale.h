// Translates the bracketed segments of a text through registered translators:
// "[name:key,a,b]" asks the translator "name"; "[key,a,b]" asks every translator in name
// order. Untranslated segments are copied with their brackets.
//
//     Locale::RegisterTranslator("ui", table);          // the locale owns table from now on
//     KIV::Core::String out;
//     int count = Locale::Translate(out, "[ui:hello,Ann] and more");
//
// Not locked: registration and translation belong to the main thread.
#pragma once

#include "system/Export.h"
#include "system/Translator.h"

#include "core/String.h"

namespace KIV::System
{

class KIV_SYSTEM_API Locale
{
public:
    // Limits of one call to Translate, nested translations included. Depth alone does not
    // bound the work: a result holding several segments that translate to such results again
    // grows exponentially within it. At the segment or the output limit the call stops, logs
    // one line, and out keeps the text as far as it got.
    static constexpr int MAX_NESTING = 8;               // results are translated again at most this deep
    static constexpr int MAX_SEGMENTS = 4096;           // segments looked up
    static constexpr unsigned MAX_OUTPUT = 1u << 20;    // bytes appended to out

    // Takes ownership; a translator already under the name is deleted and replaced. A null
    // translator removes (and deletes) the one under the name.
    static void RegisterTranslator(const char* name, Translator* translator);

    // Appends the translated text to out; returns the number of segments translated.
    static int Translate(KIV::Core::StringBase<char>& out, const KIV::Core::StringBase<char>& in);

private:
    friend class SystemLibraryInitialiser;

    static void OnLibraryStartup();
    static void OnLibraryShutdown();   // deletes every translator
};

}
