// Documents: showing, closing, the style sheet and the per-document decorators.
#include "pelvar/core/ElementDocument.h"

#include "pelvar/core/Context.h"
#include "pelvar/core/ContextState.h"
#include "pelvar/core/Decorator.h"
#include "pelvar/core/DrawList.h"
#include "pelvar/core/ElementState.h"
#include "pelvar/core/Factory.h"
#include "pelvar/core/LayoutEngine.h"
#include "pelvar/core/StyleResolver.h"

namespace Pelvar::Core
{

namespace
{

// Keeps a document's own state in its DocumentState and turns requests into changes of that state
// or calls on the owning context. Showing and closing are handed to the context, while hiding
// clears the flag here and then tells the context. Style and layout work is lazy: changes raise
// dirty flags, and UpdateLayout settles them, style before layout. Decorators are built on first
// request and shared by their full style value until the document is destroyed.
void ReleaseDecorators(DocumentState& state)
{
    std::map<std::string, KIV::Core::Reference<Decorator>> old;
    old.swap(state.decorators);
    old.clear();  // with the map emptied first: a decorator's release may reach this document
}

}

ElementDocument::ElementDocument(const String& tag) : Element(tag), documentState(std::make_unique<DocumentState>())
{
    // The document is its own owner document, so code that asks any element for its owner also
    // works on the root.
    StateOf(this).document = this;
    // The defaults go in first, so a document that never receives a sheet of its own still has
    // these rules.
    documentState->styleSheet.Append(StyleResolver::GetDefaultSheet());
}

ElementDocument::~ElementDocument()
{
    // Both releases happen while documentState is still alive. It is a member of this class, so it
    // is gone by the time the Element destructor runs.
    SetRememberedFocus(this, nullptr);
    // Elements still hold their own references on the decorators they show.
    ReleaseDecorators(*documentState);
}

bool ElementDocument::IsShown() const
{
    return documentState->shown;
}

bool ElementDocument::IsModal() const
{
    // The modal flag alone is not enough: Hide leaves it set, and a hidden document must not count
    // as modal.
    return documentState->modal && documentState->shown;
}

bool ElementDocument::IsClosed() const
{
    return documentState->closed;
}

void ElementDocument::Show(int focusFlags)
{
    // Without a context, or once closed, the call is ignored.
    if (documentState->context != nullptr && !documentState->closed) {
        ContextStateOf(documentState->context).ShowDocument(this, focusFlags);
    }
}

void ElementDocument::Hide()
{
    if (!documentState->shown) {
        return;
    }
    // Cleared before the context is told, so IsShown and IsModal already answer false during
    // ForgetElement.
    documentState->shown = false;
    if (documentState->context != nullptr) {
        ContextStateOf(documentState->context).ForgetElement(this);
    }
}

void ElementDocument::Close()
{
    if (documentState->context != nullptr && !documentState->closed) {
        ContextStateOf(documentState->context).CloseDocument(this);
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

Context* ElementDocument::GetOwnerContext() const
{
    return documentState->context;
}

const String& ElementDocument::GetTitle() const
{
    return documentState->title;
}

void ElementDocument::SetTitle(const String& title)
{
    documentState->title = title;
}

const String& ElementDocument::GetSourceURL() const
{
    return documentState->sourceURL;
}

bool ElementDocument::IsTrusted() const
{
    return documentState->eventAttributes;
}

const StyleSheet& ElementDocument::GetStyleSheet() const
{
    return documentState->styleSheet;
}

void ElementDocument::SetStyleSheet(const StyleSheet& sheet)
{
    // The sheet is rebuilt from empty rather than appended to, so rules of the previous sheet do
    // not linger. Defaults come before the given rules.
    documentState->styleSheet = StyleSheet();
    documentState->styleSheet.Append(StyleResolver::GetDefaultSheet());
    documentState->styleSheet.Append(sheet);
    documentState->styleDirty = true;
    documentState->layoutDirty = true;
}

void ElementDocument::UpdateLayout()
{
    if (documentState->styleDirty) {
        StyleResolver::Resolve(this);
        // New styles can change sizes, so resolving them forces a layout even if only the style
        // was dirty.
        documentState->layoutDirty = true;
    }
    // Layout needs the context's dimensions. Without a context the styles are still resolved, but
    // layout waits for a later call.
    if (documentState->layoutDirty && documentState->context != nullptr) {
        LayoutEngine::Layout(this, documentState->context->GetDimensions());
    }
}

bool ElementDocument::IsLayoutDirty() const
{
    return documentState->layoutDirty || documentState->styleDirty;
}

unsigned ElementDocument::GetStructureVersion() const
{
    return documentState->structureVersion;
}

Element* ElementDocument::GetRememberedFocus() const
{
    return documentState->rememberedFocus.Get();
}

Decorator* GetDecorator(ElementDocument* document, const std::string& value)
{
    DocumentState& state = DocumentStateOf(document);
    // The key is the whole value, arguments included, so the same name with different arguments
    // gives separate instances. A remembered failure is found here too and returns null.
    auto it = state.decorators.find(value);
    if (it != state.decorators.end()) {
        return it->second.Get();
    }
    std::string name = value;
    std::string arguments;
    std::size_t open = value.find('(');
    if (open != std::string::npos) {
        name = value.substr(0, open);
        // Takes what lies between the opening parenthesis and the last character, which is assumed
        // to be the closing one. For "image(a.png)" the size is 12 and open is 5, so 5 characters
        // from index 6 give "a.png". A value without a parenthesis is all name, with empty
        // arguments.
        arguments = value.substr(open + 1, value.size() - open - 2);
    }
    // A failed name is remembered too, so it is reported once and not retried every frame.
    Decorator* decorator = Factory::InstanceDecorator(String(name.c_str()), String(arguments.c_str()));
    // The map holds the instance and the caller gets a plain pointer, so an element that shows the
    // decorator needs its own reference.
    state.decorators[value] = KIV::Core::Reference<Decorator>::Adopt(decorator);
    return decorator;
}

void SetRememberedFocus(ElementDocument* document, Element* element)
{
    // Null stands for the document itself: no reference on oneself.
    DocumentStateOf(document).rememberedFocus.Reset(element != document ? element : nullptr);
}

}
