// A source of translations for the locale: appends the translation of a key with its
// arguments, or says it does not know the key.
#pragma once

#include "system/Export.h"

#include "core/String.h"

#include <vector>

namespace KIV::System
{

class KIV_SYSTEM_API Translator
{
public:
    virtual ~Translator();
    // Appends the translation to out and returns true; false when the key is not known.
    virtual bool Translate(KIV::Core::StringBase<char>& out, const KIV::Core::StringBase<char>& key,
                           const std::vector<KIV::Core::StringBase<char>>& args) = 0;
};

}
