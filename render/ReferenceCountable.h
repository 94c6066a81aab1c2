// The base of every shared render object: made with one reference, deleted through its
// virtual destructor when the last reference goes.
#pragma once

#include "core/ReferenceCountable.h"
#include "render/Export.h"

namespace KIV::Render
{

class KIV_RENDER_API ReferenceCountable : public KIV::Core::ReferenceCountable
{
public:
    ReferenceCountable() = default;
    ~ReferenceCountable() override;

protected:
    void OnReferenceDeactivate() override;  // delete this
};

}
