// Makes and frees the elements of one tag. Instancers are reference counted: the factory
// holds one reference per registration, every element made holds one, and at 0 the library
// calls FreeInstancer.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

#include "core/ReferenceCountable.h"

namespace Pelvar::Core
{

class Element;

class PELVAR_CORE_API ElementInstancer : public KIV::Core::ReferenceCountable
{
public:
    ~ElementInstancer() override;

    virtual Element* MakeElement(const String& tag) = 0;  // null when it cannot
    virtual void FreeElement(Element* element) = 0;
    virtual void FreeInstancer() = 0;

protected:
    void OnReferenceDeactivate() override;
};

// The instancer of one element class, made with new and freed with delete.
template <typename T>
class ElementInstancerGeneric : public ElementInstancer
{
public:
    Element* MakeElement(const String& tag) override { return new T(tag); }
    // Deleted as the T it was made as: Element is only declared here.
    void FreeElement(Element* element) override { delete static_cast<T*>(element); }
    void FreeInstancer() override { delete this; }
};

}
