// Documents: showing, closing, the style sheet and the per-document decorators.
#include "pelvar/core/ElementDocument.h"

#include "pelvar/core/Context.h"
#include "pelvar/core/Decorator.h"
#include "pelvar/core/DrawList.h"
#include "pelvar/core/Factory.h"
#include "pelvar/core/LayoutEngine.h"
#include "pelvar/core/StyleResolver.h"

namespace Pelvar::Core
{

ElementDocument::ElementDocument(const String& tag) : Element(tag)
{
    document = this;
    styleSheet.Append(StyleResolver::GetDefaultSheet());
}

ElementDocument::~ElementDocument()
{
    SetRememberedFocus(nullptr);
    // Elements still hold their own references on the decorators they show.
    ReleaseDecorators();
}

void ElementDocument::Show(int focusFlags)
{
    if (context != nullptr && !closed) {
        context->ShowDocument(this, focusFlags);
    }
}

void ElementDocument::Hide()
{
    if (!shown) {
        return;
    }
    shown = false;
    if (context != nullptr) {
        context->ForgetElement(this);
    }
}

void ElementDocument::Close()
{
    if (context != nullptr && !closed) {
        context->CloseDocument(this);
    }
}

Element* ElementDocument::CreateElement(const String& tag)
{
    return Factory::InstanceElement(tag);
}

ElementText* ElementDocument::CreateTextNode(const String& text)
{
    return new ElementText(text);
}

void ElementDocument::SetStyleSheet(const StyleSheet& sheet)
{
    styleSheet = StyleSheet();
    styleSheet.Append(StyleResolver::GetDefaultSheet());
    styleSheet.Append(sheet);
    styleDirty = true;
    layoutDirty = true;
}

void ElementDocument::UpdateLayout()
{
    if (styleDirty) {
        StyleResolver::Resolve(this);
        layoutDirty = true;
    }
    if (layoutDirty && context != nullptr) {
        LayoutEngine::Layout(this, context->GetDimensions());
    }
}

Decorator* ElementDocument::GetDecorator(const std::string& value)
{
    auto it = decorators.find(value);
    if (it != decorators.end()) {
        return it->second.Get();
    }
    std::string name = value;
    std::string arguments;
    std::size_t open = value.find('(');
    if (open != std::string::npos) {
        name = value.substr(0, open);
        arguments = value.substr(open + 1, value.size() - open - 2);
    }
    // A failed name is remembered too, so it is reported once and not retried every frame.
    Decorator* decorator = Factory::InstanceDecorator(String(name.c_str()), String(arguments.c_str()));
    decorators[value] = KIV::Core::Reference<Decorator>::Adopt(decorator);
    return decorator;
}

void ElementDocument::ReleaseDecorators()
{
    std::map<std::string, KIV::Core::Reference<Decorator>> old;
    old.swap(decorators);
    old.clear();  // with the map emptied first: a decorator's release may reach this document
}

void ElementDocument::SetRememberedFocus(Element* element)
{
    // Null stands for the document itself: no reference on oneself.
    rememberedFocus.Reset(element != this ? element : nullptr);
}

}
