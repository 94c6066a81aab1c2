// A translator over a text table of "key, value" lines. In a value each "#" takes the next
// argument and "\#" stands for a literal "#". Lookup goes from "key:a0:a1..." down to the
// bare key.
#pragma once

#include "system/Export.h"
#include "system/Translator.h"

#include "core/String.h"
#include "core/URL.h"

#include <map>

namespace KIV::System
{

class KIV_SYSTEM_API TranslatorStringTable : public Translator
{
public:
    static const unsigned MAX_LINE_LENGTH = 65536;        // longer lines make the table malformed
    static const unsigned MAX_TABLE_SIZE = 16u << 20;     // bytes read from one table at most

    TranslatorStringTable() = default;

    // Adds or replaces the table's entries. False, with a logged line and the entries left
    // as they were, when the stream does not open or the table is malformed or too big.
    bool LoadEntries(const KIV::Core::URL& url);
    void SetEntry(const KIV::Core::StringBase<char>& key, const KIV::Core::StringBase<char>& value);

    bool Translate(KIV::Core::StringBase<char>& out, const KIV::Core::StringBase<char>& key,
                   const std::vector<KIV::Core::StringBase<char>>& args) override;

private:
    std::map<KIV::Core::String, KIV::Core::String> entries;
};

}
