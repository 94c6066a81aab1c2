// A style value set from code: a variant and its unit (Property::PX, 16, for pixels).
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/StyleSheet.h"

#include "core/Variant.h"

namespace Pelvar::Core
{

class PELVAR_CORE_API Property
{
public:
    enum Unit : int
    {
        UNKNOWN = StyleValue::NONE,
        NUMBER = StyleValue::NUMBER,
        PERCENT = StyleValue::PERCENT,
        EM = StyleValue::EM,
        COLOUR = StyleValue::COLOUR,
        PX = StyleValue::PX,
        KEYWORD = StyleValue::KEYWORD,
        STRING = StyleValue::STRING,
    };

    Property() = default;
    Property(const KIV::Core::Variant& value, Unit unit) : value(value), unit(unit) {}

    KIV::Core::Variant value;
    Unit unit = UNKNOWN;
};

}
