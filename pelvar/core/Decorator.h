// Draws the decoration a style names ("decorator: galaxy"). One decorator is made per
// distinct declaration value in a document and kept for the document's life; each element
// that shows it gets its own data from MakeElementData.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

#include "core/Reference.h"
#include "core/ReferenceCountable.h"

namespace Pelvar::Core
{

class DecoratorInstancer;
class Element;

class PELVAR_CORE_API Decorator : public KIV::Core::ReferenceCountable
{
public:
    Decorator();
    ~Decorator() override;

    virtual DecoratorDataHandle MakeElementData(Element* element) = 0;
    virtual void FreeElementData(DecoratorDataHandle data) = 0;
    virtual void DrawElement(Element* element, DecoratorDataHandle data) = 0;

protected:
    // Frees the decorator through its instancer, or deletes it when it has none.
    void OnReferenceDeactivate() override;

private:
    friend void SetDecoratorInstancer(Decorator* decorator, DecoratorInstancer* instancer);

    KIV::Core::Reference<DecoratorInstancer> instancer;  // frees this decorator
};

class PELVAR_CORE_API DecoratorInstancer : public KIV::Core::ReferenceCountable
{
public:
    ~DecoratorInstancer() override;

    // arguments: the text inside the parentheses of the declaration, "" without them.
    virtual Decorator* MakeDecorator(const String& name, const String& arguments) = 0;
    virtual void FreeDecorator(Decorator* decorator) = 0;
    virtual void FreeInstancer() = 0;

protected:
    void OnReferenceDeactivate() override;
};

}
