// A style value set from code: a variant and its unit (Property::PX, 16, for pixels). The
// units are the style sheet's own numbers (StyleValue's), checked where they are read.
#pragma once

#include "pelvar/core/Export.h"

#include "core/Variant.h"

namespace Pelvar::Core
{

class PELVAR_CORE_API Property
{
public:
    enum Unit : int
    {
        UNKNOWN = 0,
        NUMBER = 1,
        PERCENT = 2,
        EM = 4,
        COLOUR = 8,
        PX = 16,
        KEYWORD = 32,
        STRING = 64,
    };

    Property() = default;
    Property(const KIV::Core::Variant& value, Unit unit) : value(value), unit(unit) {}

    KIV::Core::Variant value;
    Unit unit = UNKNOWN;
};

}
