// The state behind an element and a document, private to the library: the tree, the
// attributes, the resolved style, the laid-out box and geometry, the scroll position, and a
// document's sheets, decorators, flags and lists. Element and ElementDocument each hold
// theirs in one member; the library's passes, its context and its builder reach it through
// StateOf and DocumentStateOf. No exported header includes this one, so a change here
// rebuilds the library alone.
#pragma once

#include "pelvar/core/Box.h"
#include "pelvar/core/ComputedStyle.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/Geometry.h"
#include "pelvar/core/StyleSheet.h"

#include "core/Reference.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Pelvar::Core
{

class Decorator;
class ElementInstancer;
class EventListener;
struct DrawList;

struct ElementState
{
    // One registration of a listener. Shared so that a dispatch walking a copy of the list
    // sees a registration removed meanwhile as removed.
    struct ListenerEntry
    {
        String type;
        EventListener* listener = nullptr;
        bool capture = false;
        bool removed = false;
    };

    static constexpr int PSEUDO_HOVER = 1;
    static constexpr int PSEUDO_FOCUS = 2;

    String tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::string> classes;
    std::vector<StyleDeclaration> inlineStyle;  // from the attribute "style"
    std::vector<StyleDeclaration> codeStyle;    // from SetProperty
    Element* parent = nullptr;
    ElementDocument* document = nullptr;
    std::vector<KIV::Core::Reference<Element>> children;  // the parent's one reference on each
    std::vector<std::shared_ptr<ListenerEntry>> listeners;
    KIV::Core::Reference<ElementInstancer> instancer;  // frees the element
    int pseudoClasses = 0;                              // PSEUDO_HOVER, PSEUDO_FOCUS
    ComputedStyle style;
    Box box;
    float scrollTop = 0.0f;
    float contentExtent = 0.0f;  // laid-out height of the children, for scrolling
    KIV::Core::Reference<Decorator> decorator;
    DecoratorDataHandle decoratorData = 0;
    std::string decoratorName;
    std::string lastInnerPML;  // to skip rewriting identical mark-up
    unsigned lastInnerVersion = 0;
    std::unique_ptr<ElementGeometry> geometry;  // built by layout, drawn by the renderer
};

struct DocumentState
{
    Context* context = nullptr;
    String title;
    String sourceURL;
    StyleSheet styleSheet;
    std::map<std::string, KIV::Core::Reference<Decorator>> decorators;  // null for a name that failed
    KIV::Core::Reference<Element> rememberedFocus;
    bool shown = false;
    bool modal = false;
    bool closed = false;
    bool eventAttributes = true;  // on* attributes make listeners (off for untrusted documents)
    bool layoutDirty = true;
    bool styleDirty = true;
    unsigned structureVersion = 1;
    unsigned layoutVersion = 0;  // each style resolution and layout
    unsigned scrollVersion = 0;  // each scroll of an element
    int showOrder = 0;
    std::shared_ptr<DrawList> drawList;  // this document's drawing, kept between frames
    // The elements whose OnUpdate does something, as of updatedVersion of the tree. Not
    // referenced: a tree change makes the list stale before any of them can go.
    std::vector<Element*> updated;
    unsigned updatedVersion = 0;
};

inline ElementState& StateOf(Element* element)
{
    return *element->state;
}

inline const ElementState& StateOf(const Element* element)
{
    return *element->state;
}

inline DocumentState& DocumentStateOf(ElementDocument* document)
{
    return *document->documentState;
}

inline const DocumentState& DocumentStateOf(const ElementDocument* document)
{
    return *document->documentState;
}

inline ElementState& StateOf(const KIV::Core::Reference<Element>& element)
{
    return StateOf(element.Get());
}

inline DocumentState& DocumentStateOf(const KIV::Core::Reference<ElementDocument>& document)
{
    return DocumentStateOf(document.Get());
}

// Changes that the element's own interface keeps to itself, made by the context and the
// passes.
void SetPseudoClass(Element* element, int bit, bool set);   // restyles when the set changes
void ReleaseDecorator(Element* element);                     // frees the decorator's data for the element
Decorator* GetDecorator(ElementDocument* document, const std::string& value);  // one instance per value
void SetRememberedFocus(ElementDocument* document, Element* element);  // null or the document: none

}
