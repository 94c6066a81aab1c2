// The demand rows: made, moved and dropped once a frame.
#include "game/ui/ElementDemandList.h"

#include "game/objects/Demand.h"

#include "core/Reference.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/Property.h"

#include <vector>

using Pelvar::Core::Property;
using Pelvar::Core::String;

namespace
{

// Indexed by a demand's good, so the order must follow those codes; OnUpdate turns a code outside
// the range into GOOD_WOOD before it looks here.
const char* const GOOD_CLASSES[Demand::GOOD_COUNT] = {"wheat", "meat", "wood"};

Property Pixels(float value)
{
    KIV::Core::Variant number;
    number.Set(value);
    return Property(number, Property::PX);
}

}

ElementDemandList::ElementDemandList(const String& tag) : Pelvar::Core::Element(tag)
{
}

ElementDemandList::~ElementDemandList() = default;

Pelvar::Core::Element* ElementDemandList::GetRow(const Demand* demand) const
{
    // A known address with another serial belongs to a newer demand, which has no row until the
    // next OnUpdate.
    auto it = rows.find(demand);
    return it != rows.end() && it->second.serial == demand->serial ? it->second.element : nullptr;
}

void ElementDemandList::OnUpdate()
{
    Pelvar::Core::ElementDocument* document = GetOwnerDocument();
    if (!demander || !document) {
        return;
    }
    // Rows of demands still open move back from stale to rows, so what is left in stale at the end
    // has lost its demand and is removed.
    std::map<const Demand*, Row> stale;
    stale.swap(rows);
    const float height = GetClientHeight();
    for (int i = 0; i < demander->GetDemandCount(); ++i) {
        const Demand* demand = demander->GetDemand(i);
        // In a list 100 pixels high, remaining 1 gives 0 * 132 - 32 = -32, 0.5 gives 34 and 0
        // gives 100, the bottom edge.
        const float top = (1.0f - demand->remaining) * (height + ROW_HEIGHT) - ROW_HEIGHT;
        auto it = stale.find(demand);
        // A demand at the address of one gone since the last update is a new demand.
        if (it != stale.end() && it->second.serial == demand->serial) {
            it->second.element->SetProperty(String("top"), Pixels(top));
            // Copied before the erase, which makes the iterator invalid.
            rows.insert(*it);
            stale.erase(it);
            continue;
        }
        const int good = demand->good >= 0 && demand->good < Demand::GOOD_COUNT ? demand->good : Demand::GOOD_WOOD;
        auto row = KIV::Core::AdoptReference(document->CreateElement(String("demand")));
        row->SetClassNames(String(GOOD_CLASSES[good]));
        // A new row starts above the list whatever its demand has left; the next update moves it
        // into place.
        row->SetProperty(String("top"), Pixels(-ROW_HEIGHT));
        AppendChild(row.Get());
        rows[demand] = Row{row.Get(), demand->serial};  // the list holds it as its child
    }
    for (const auto& [demand, row] : stale) {
        RemoveChild(row.element);
    }
}
