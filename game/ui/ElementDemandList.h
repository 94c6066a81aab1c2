// The "demandlist" element: the open demands of a demander as rows, "demand" elements of the
// class "wheat", "meat" or "wood", each placed by its property "top" so that it slides from
// 32 pixels above the list down to the list's bottom as its demand runs out. Without a
// demander, as in every document of the game, it shows nothing. It belongs to the dormant
// trading layer (game/objects/Demand.h). Main thread only, in the UI library's update.
#pragma once

#include "pelvar/core/Element.h"

#include <cstdint>
#include <map>

class Demander;
struct Demand;

class ElementDemandList : public Pelvar::Core::Element
{
public:
    static constexpr float ROW_HEIGHT = 32.0f;  // pixels above the list a new row starts

    explicit ElementDemandList(const Pelvar::Core::String& tag);
    ~ElementDemandList() override;

    void SetDemander(Demander* value) { demander = value; }  // not owned; must outlive the list
    void OnUpdate() override;

    // The row showing the demand, or null.
    Pelvar::Core::Element* GetRow(const Demand* demand) const;

private:
    struct Row
    {
        Pelvar::Core::Element* element = nullptr;  // a child of the list, which holds its reference
        std::uint64_t serial = 0;                  // of the demand it was made for
    };

    Demander* demander = nullptr;
    std::map<const Demand*, Row> rows;
};
