/*
 * Ends a shared object by deleting it, so it must be made with new.
 */
#include "render/ReferenceCountable.h"

namespace KIV::Render
{

ReferenceCountable::~ReferenceCountable() = default;

void ReferenceCountable::OnReferenceDeactivate()
{
    delete this;
}

}
