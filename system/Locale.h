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
    static const int MAX_NESTING = 8;   // results are translated again at most this deep

    // Takes ownership; a translator already under the name is deleted and replaced. A null
    // translator removes (and deletes) the one under the name.
    static void RegisterTranslator(const char* name, Translator* translator);

    // Appends the translated text to out; returns the number of segments translated.
    static int Translate(KIV::Core::StringBase<char>& out, const KIV::Core::StringBase<char>& in);

private:
    friend class SystemLibraryInitialiser;

    static void OnLibraryStartup();
    static void OnLibraryShutdown();   // deletes every translator
    static int Translate(KIV::Core::StringBase<char>& out, const KIV::Core::StringBase<char>& in, int depth);
};

}
