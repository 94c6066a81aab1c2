// Elements: attributes, classes, code-set style, the tree with its join and leave hooks,
// mark-up in and out, and event dispatch.
#include "pelvar/core/Element.h"

#include "pelvar/core/Box.h"
#include "pelvar/core/ComputedStyle.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/ContextState.h"
#include "pelvar/core/Decorator.h"
#include "pelvar/core/DocumentBuilder.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/ElementState.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/EventListener.h"
#include "pelvar/core/Geometry.h"
#include "pelvar/core/Internal.h"
#include "pelvar/core/Logging.h"
#include "pelvar/core/MarkupParser.h"
#include "pelvar/core/TextUtilities.h"

#include "core/CLocale.h"

#include <algorithm>
#include <typeinfo>

namespace Pelvar::Core
{

namespace
{

std::string ToStd(const String& text)
{
    return std::string(text.CString(), text.Length());
}

// Runs of white space give no empty names, and order and duplicates are kept: " a  b" becomes "a",
// "b". The last word has no separator after it, so it is added once the loop has ended.
std::vector<std::string> SplitClasses(const std::string& text)
{
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!current.empty()) {
                out.push_back(current);
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

// A style change can move or resize boxes, so the layout is marked along with the style. Outside a
// document there is nothing to mark; InsertBefore marks the style when the element joins one.
void MarkStyleDirty(ElementState& state)
{
    if (state.document != nullptr) {
        DocumentState& document = DocumentStateOf(state.document);
        document.styleDirty = true;
        document.layoutDirty = true;
    }
}

void SetDocumentRecursive(Element* root, ElementDocument* newDocument)
{
    // Iterative: trees from code are not bound by the parser's depth limit.
    std::vector<Element*> pending{root};
    while (!pending.empty()) {
        Element* element = pending.back();
        pending.pop_back();
        ElementState& state = StateOf(element);
        // A decorator does not follow its element into another document or out of one. It is
        // released while the old document pointer still stands; elements that stay in the same
        // document keep theirs.
        if (state.document != newDocument && state.decorator) {
            ReleaseDecorator(element);
        }
        state.document = newDocument;
        for (const KIV::Core::Reference<Element>& heldChild : state.children) {
            Element* child = heldChild.Get();
            pending.push_back(child);
        }
    }
}

void NotifyChildAdd(Element* joined)
{
    // Top-down: an element hears of itself joining before its children do; each ancestor
    // hears of it afterwards. A hook may change the tree, so the walk holds references and
    // skips what has left the document meanwhile.
    std::vector<KIV::Core::Reference<Element>> order;
    std::vector<Element*> pending{joined};
    while (!pending.empty()) {
        Element* element = pending.back();
        pending.pop_back();
        order.emplace_back(element);
        const std::vector<KIV::Core::Reference<Element>>& children = StateOf(element).children;
        // Children go on the stack last to first, so they come off first to last. For A with
        // children B and C, the order is A, B, C.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(it->Get());
        }
    }
    ElementDocument* target = StateOf(joined).document;
    for (const KIV::Core::Reference<Element>& held : order) {
        Element* element = held.Get();
        const ElementState& state = StateOf(element);
        // The document is compared again before each ancestor is told, because the hook called
        // just before may have taken the element out of the tree or put it into another document.
        if (state.document == target && target != nullptr) {
            element->OnChildAdd(element);
            for (Element* ancestor = state.parent; ancestor != nullptr && state.document == target;
                 ancestor = StateOf(ancestor).parent) {
                ancestor->OnChildAdd(element);
            }
        }
    }
}

// Empties the list without running OnChildRemove. The swap comes first, so the element already has
// no children when letting go of one sets off further code, and each child loses its parent
// pointer before its reference is dropped, since the child may live on elsewhere.
void RemoveAllChildren(ElementState& state)
{
    std::vector<KIV::Core::Reference<Element>> old;
    old.swap(state.children);
    for (KIV::Core::Reference<Element>& child : old) {
        StateOf(child).parent = nullptr;
        SetDocumentRecursive(child.Get(), nullptr);
        child.Reset();
    }
}

void DetachListenersRecursive(Element* root)
{
    std::vector<Element*> pending{root};
    while (!pending.empty()) {
        Element* element = pending.back();
        pending.pop_back();
        std::vector<std::shared_ptr<ElementState::ListenerEntry>> entries;
        // The list is taken out whole before the first OnDetach, so a listener that changes this
        // element's listeners from there does not disturb the walk. The removed flag is shared
        // with copies held by a running CallListeners, which then skips the entry.
        entries.swap(StateOf(element).listeners);
        for (const auto& entry : entries) {
            if (!entry->removed) {
                entry->removed = true;
                entry->listener->OnDetach(element);
            }
        }
        for (const KIV::Core::Reference<Element>& heldChild : StateOf(element).children) {
            Element* child = heldChild.Get();
            pending.push_back(child);
        }
    }
}

// Calls the listeners of one element for one phase. A listener added during the walk is not in the
// copy and waits for the next call. StopPropagation does not end this loop: the element's
// remaining matching listeners still run, and DispatchEvent looks at the event between calls.
void CallListeners(Element* element, Event& event, bool capture)
{
    const ElementState& state = StateOf(element);
    if (state.listeners.empty()) {
        return;
    }
    // A listener may remove itself or others: the copy keeps the walk valid and the flag
    // keeps a removed (possibly deleted) listener from being called.
    std::vector<std::shared_ptr<ElementState::ListenerEntry>> entries = state.listeners;
    for (const auto& entry : entries) {
        if (!entry->removed && entry->capture == capture && entry->type == event.GetType()) {
            entry->listener->ProcessEvent(event);
        }
    }
}

// Writes the children only, not the element itself, going down by recursion. Attributes come out
// in their stored order; properties set from code live in codeStyle and do not appear.
void BuildInnerPML(const Element* element, std::string& out)
{
    for (const KIV::Core::Reference<Element>& heldChild : StateOf(element).children) {
        const Element* child = heldChild.Get();
        if (const ElementText* text = dynamic_cast<const ElementText*>(child)) {
            MarkupParser::Escape(ToStd(text->GetText()), out);
            continue;
        }
        const ElementState& state = StateOf(child);
        out += "<";
        out += state.tag.CString();
        for (const auto& attribute : state.attributes) {
            out += " " + attribute.first + "=\"";
            MarkupParser::Escape(attribute.second, out);
            out += "\"";
        }
        std::string childTag = ToStd(state.tag);
        // The short form needs both a void tag and no children, so a void tag that was given
        // children from code is still written with them and a closing tag.
        if (state.children.empty() && MarkupParser::IsVoidTag(childTag)) {
            out += " />";
            continue;
        }
        out += ">";
        BuildInnerPML(child, out);
        out += "</" + childTag + ">";
    }
}

}

void SetPseudoClass(Element* element, int bit, bool set)
{
    ElementState& state = StateOf(element);
    // Only the given bit changes: with 1 stored, setting bit 2 gives 3, and clearing bit 2 again
    // gives 1. When the result equals the stored value nothing is marked dirty, so repeated calls
    // cost no new style pass.
    int updated = set ? (state.pseudoClasses | bit) : (state.pseudoClasses & ~bit);
    if (updated != state.pseudoClasses) {
        state.pseudoClasses = updated;
        MarkStyleDirty(state);
    }
}

void ReleaseDecorator(Element* element)
{
    ElementState& state = StateOf(element);
    if (state.decorator) {
        // The decorator made the data and must free it, so this comes before the reference to it
        // is dropped. Afterwards the element holds no decorator, and a second call does nothing.
        state.decorator->FreeElementData(state.decoratorData);
        state.decorator.Reset();
        state.decoratorData = 0;
        state.decoratorName.clear();
    }
}

Element::Element(const String& tag) : state(std::make_unique<ElementState>())
{
    // The tag is stored in lower case; GetElementsByTagName lowers its argument in the same way
    // and then compares exactly.
    state->tag = String(ToLowerASCII(ToStd(tag)).c_str());
}

Element::~Element()
{
    ReleaseDecorator(this);
    RemoveAllChildren(*state);
}

void Element::OnReferenceDeactivate()
{
    // Every listener of the subtree hears OnDetach while all of its elements still exist.
    DetachListenersRecursive(this);
    // The reference is moved into a local because the element that held it is gone after
    // FreeElement, while the instancer must last until that call returns. An element without an
    // instancer was made with new and deletes itself.
    KIV::Core::Reference<ElementInstancer> owner = std::move(state->instancer);
    if (owner) {
        owner->FreeElement(this);
    } else {
        delete this;
    }
}

void Element::ProcessEvent(Event&) {}
void Element::OnUpdate() {}
void Element::OnRender() {}

// The library's own plain types do nothing in OnUpdate and OnRender.
bool Element::HasFrameHooks() const
{
    // The exact type is compared, so any class derived from these three counts as having hooks,
    // even if it overrides neither OnUpdate nor OnRender.
    const std::type_info& type = typeid(*this);
    return type != typeid(Element) && type != typeid(ElementText) && type != typeid(ElementDocument);
}

void Element::OnChildAdd(Element*) {}
void Element::OnChildRemove(Element*) {}

bool Element::IsFocusable() const
{
    // Only the presence of the attribute counts, not its value. With autofocus alone an element
    // can take the focus but is no tab stop; IsTabStop asks for tabindex.
    return HasAttribute("autofocus") || HasAttribute("tabindex");
}

bool Element::IsTabStop() const
{
    return HasAttribute("tabindex");
}

void Element::OnAttributeChange(const String&) {}

bool Element::GetIntrinsicText(String&) const
{
    return false;
}

bool Element::DrawsIntrinsicText() const
{
    return false;
}

bool Element::GetImage(TextureHandle&, Vector2f&)
{
    return false;
}

String Element::GetId() const
{
    return GetAttribute("id");
}

const String& Element::GetTagName() const
{
    return state->tag;
}

void Element::SetId(const String& id)
{
    SetAttribute("id", id);
}

// Names are stored in lower case and at most once: a known name has its value replaced in place,
// so the order of the attributes does not change. For "class" and "style" the parsed forms are
// renewed too, and these, not the text, are what IsClassSet and the inline style use.
void Element::SetAttribute(const String& rawName, const String& value)
{
    std::string name = ToLowerASCII(ToStd(rawName));
    std::string text = ToStd(value);
    bool found = false;
    for (auto& attribute : state->attributes) {
        if (attribute.first == name) {
            attribute.second = text;
            found = true;
            break;
        }
    }
    if (!found) {
        state->attributes.emplace_back(name, text);
    }
    if (name == "class") {
        state->classes = SplitClasses(text);
    } else if (name == "style") {
        // Declarations from the previous style text must not outlive it. Those that fail to parse
        // are logged, and the attribute keeps its full text either way.
        state->inlineStyle.clear();
        std::vector<std::string> warnings;
        StyleSheet::ParseDeclarations(text, state->inlineStyle, warnings);
        for (const std::string& warning : warnings) {
            LogMessage(SystemInterface::LOG_WARNING, "Pelvar: <%s style>: %s", state->tag.CString(), warning.c_str());
        }
    }
    DirtyStyle();
    // The hook comes last, so it reads the new value and the renewed classes or inline style. It
    // runs even when the value is the same as before.
    OnAttributeChange(String(name.c_str()));
}

String Element::GetAttribute(const String& rawName, const String& defaultValue) const
{
    std::string name = ToLowerASCII(ToStd(rawName));
    for (const auto& attribute : state->attributes) {
        if (attribute.first == name) {
            return String(attribute.second.c_str());
        }
    }
    return defaultValue;
}

bool Element::HasAttribute(const String& rawName) const
{
    std::string name = ToLowerASCII(ToStd(rawName));
    for (const auto& attribute : state->attributes) {
        if (attribute.first == name) {
            return true;
        }
    }
    return false;
}

int Element::GetNumAttributes() const
{
    return static_cast<int>(state->attributes.size());
}

void Element::RemoveAttribute(const String& rawName)
{
    std::string name = ToLowerASCII(ToStd(rawName));
    for (auto it = state->attributes.begin(); it != state->attributes.end(); ++it) {
        if (it->first == name) {
            // The iterator is no longer valid after the erase, and a name is stored only once, so
            // the function returns from inside the loop. Removing an attribute that is not there
            // marks nothing and calls no hook.
            state->attributes.erase(it);
            if (name == "class") {
                state->classes.clear();
            } else if (name == "style") {
                state->inlineStyle.clear();
            }
            DirtyStyle();
            OnAttributeChange(String(name.c_str()));
            return;
        }
    }
}

void Element::GetAttributes(KIV::Core::Dictionary& out) const
{
    // Entries are added to what the dictionary already holds; it is not cleared first.
    for (const auto& attribute : state->attributes) {
        KIV::Core::Variant value;
        value.Set(String(attribute.second.c_str()));
        out.Set(String(attribute.first.c_str()), value);
    }
}

void Element::SetClassNames(const String& names)
{
    SetAttribute("class", names);
}

String Element::GetClassNames() const
{
    // Built from the split names, so the white space is evened out: a class attribute of " a   b "
    // reads back as "a b".
    std::string joined;
    for (const std::string& name : state->classes) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += name;
    }
    return String(joined.c_str());
}

void Element::SetClass(const String& rawName, bool set)
{
    std::string name = ToStd(rawName);
    auto it = std::find(state->classes.begin(), state->classes.end(), name);
    // Nothing to do when the class is already in the wanted state; this also spares the
    // OnAttributeChange call. Class names keep their case when compared.
    if (set == (it != state->classes.end())) {
        return;
    }
    std::vector<std::string> updated = state->classes;
    if (set) {
        updated.push_back(name);
    } else {
        // The iterator belongs to the element's own list, so its position is carried over to the
        // copy as an index. Clearing "b" in "a b c" removes index 1 and leaves "a c".
        updated.erase(updated.begin() + (it - state->classes.begin()));
    }
    std::string joined;
    for (const std::string& one : updated) {
        joined += (joined.empty() ? "" : " ") + one;
    }
    // Going through SetAttribute keeps the class attribute and the split list in step, marks the
    // style dirty and tells OnAttributeChange.
    SetAttribute("class", String(joined.c_str()));
}

bool Element::IsClassSet(const String& name) const
{
    return std::find(state->classes.begin(), state->classes.end(), ToStd(name)) != state->classes.end();
}

bool Element::SetProperty(const String& name, const String& value)
{
    std::vector<StyleDeclaration> parsed;
    if (!StyleSheet::ParseProperty(ToStd(name), ToStd(value), parsed)) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: <%s>: ignored property '%s: %s'", state->tag.CString(),
                   name.CString(), value.CString());
        return false;
    }
    // One name can stand for several properties, as margin does, so each parsed declaration is
    // stored by itself. An older one with the same id is taken out first, which keeps every id in
    // codeStyle at most once. A value that fails to parse returned above and left the old one in
    // place.
    for (const StyleDeclaration& declaration : parsed) {
        auto same = [&](const StyleDeclaration& existing) { return existing.id == declaration.id; };
        std::vector<StyleDeclaration>& codeStyle = state->codeStyle;
        codeStyle.erase(std::remove_if(codeStyle.begin(), codeStyle.end(), same), codeStyle.end());
        state->codeStyle.push_back(declaration);
    }
    DirtyStyle();
    return true;
}

// The two enumerations are told apart by type, so they are compared as numbers.
static_assert(int(Property::UNKNOWN) == int(StyleValue::NONE) && int(Property::NUMBER) == int(StyleValue::NUMBER) &&
                  int(Property::PERCENT) == int(StyleValue::PERCENT) && int(Property::EM) == int(StyleValue::EM) &&
                  int(Property::COLOUR) == int(StyleValue::COLOUR) && int(Property::PX) == int(StyleValue::PX) &&
                  int(Property::KEYWORD) == int(StyleValue::KEYWORD) && int(Property::STRING) == int(StyleValue::STRING),
              "a property's units are the style sheet's");

// Turns the typed value into style text and hands it to the text overload, so both share one
// parser and one set of checks. A variant that cannot give the kind its unit needs is logged and
// refused.
bool Element::SetProperty(const String& name, const Property& property)
{
    std::string text;
    float number = 0.0f;
    String words;
    switch (property.unit) {
    case Property::PX:
    case Property::EM:
    case Property::PERCENT:
    case Property::NUMBER:
        if (!property.value.Get(number)) {
            LogMessage(SystemInterface::LOG_WARNING, "Pelvar: <%s>: property '%s' needs a number", state->tag.CString(),
                       name.CString());
            return false;
        }
        // The longest float in %f form has a sign, 39 digits, the point and 6 decimals, which is
        // 48 characters with the closing zero, so 64 are enough. A value of 12.5 in PX becomes
        // "12.500000px".
        char digits[64];
        KIV::Core::CLocale::Format(digits, sizeof(digits), "%f", static_cast<double>(number));
        text = digits;
        text += property.unit == Property::PX ? "px" : property.unit == Property::EM ? "em"
              : property.unit == Property::PERCENT ? "%" : "";
        break;
    // The remaining units, colours among them, must come as text and are parsed like a value from
    // a style sheet.
    default:
        if (!property.value.Get(words)) {
            LogMessage(SystemInterface::LOG_WARNING, "Pelvar: <%s>: property '%s' needs a text", state->tag.CString(),
                       name.CString());
            return false;
        }
        text = ToStd(words);
        break;
    }
    return SetProperty(name, String(text.c_str()));
}

// Takes back only what SetProperty stored in codeStyle; declarations from the style attribute
// stay.
void Element::RemoveProperty(const String& name)
{
    std::vector<StyleDeclaration> parsed;
    std::string lower = ToLowerASCII(ToStd(name));
    // Parse a neutral value only to learn which properties the name stands for.
    if (!StyleSheet::ParseProperty(lower, lower == "margin" || lower == "padding" ? "0" : "inherit", parsed)) {
        // A property that does not accept the neutral value is looked up by its own name instead.
        // Only the id of the declaration is needed. An unknown name leaves the list empty, and
        // nothing is erased.
        for (int id = 0; id < static_cast<int>(PropertyId::Count); ++id) {
            if (lower == StyleSheet::GetPropertyName(static_cast<PropertyId>(id))) {
                StyleDeclaration declaration;
                declaration.id = static_cast<PropertyId>(id);
                parsed.push_back(declaration);
            }
        }
    }
    for (const StyleDeclaration& declaration : parsed) {
        auto same = [&](const StyleDeclaration& existing) { return existing.id == declaration.id; };
        std::vector<StyleDeclaration>& codeStyle = state->codeStyle;
        codeStyle.erase(std::remove_if(codeStyle.begin(), codeStyle.end(), same), codeStyle.end());
    }
    DirtyStyle();
}

// Knows hover and focus, in lower case; any other name gives false.
bool Element::IsPseudoClassSet(const String& name) const
{
    if (name == "hover") {
        return (state->pseudoClasses & ElementState::PSEUDO_HOVER) != 0;
    }
    if (name == "focus") {
        return (state->pseudoClasses & ElementState::PSEUDO_FOCUS) != 0;
    }
    return false;
}

const ComputedStyle& Element::GetComputedStyle() const
{
    return state->style;
}

Element* Element::GetParentNode() const
{
    return state->parent;
}

ElementDocument* Element::GetOwnerDocument() const
{
    return state->document;
}

Context* Element::GetContext() const
{
    return state->document != nullptr ? DocumentStateOf(state->document).context : nullptr;
}

Element* Element::GetChild(int index) const
{
    // An index out of range, negative ones included, gives null. The reference on the child stays
    // with this element.
    return index >= 0 && index < static_cast<int>(state->children.size()) ? state->children[index].Get() : nullptr;
}

int Element::GetNumChildren() const
{
    return static_cast<int>(state->children.size());
}

void Element::DirtyLayout()
{
    if (state->document != nullptr) {
        DocumentStateOf(state->document).layoutDirty = true;
    }
}

void Element::DirtyStyle()
{
    MarkStyleDirty(*state);
}

void Element::AppendChild(Element* child, bool)
{
    InsertBefore(child, nullptr);
}

// Puts the child before adjacent, or at the end when adjacent is null or not a child of this
// element. A child that has a parent is moved, with the removal hooks of its old place run first.
// Null and the element itself are ignored.
void Element::InsertBefore(Element* child, Element* adjacent)
{
    if (child == nullptr || child == this) {
        return;
    }
    // Without this walk a subtree could be hung below itself, and the loops that follow parent or
    // child pointers would not end.
    for (Element* ancestor = state->parent; ancestor != nullptr; ancestor = StateOf(ancestor).parent) {
        if (ancestor == child) {
            LogMessage(SystemInterface::LOG_WARNING, "Pelvar: an element cannot become a child of its own descendant");
            return;
        }
    }
    // The reference this element keeps on its child, taken before the child leaves its old
    // parent (which may hold the only other one).
    KIV::Core::Reference<Element> held(child);
    if (StateOf(child).parent != nullptr) {
        StateOf(child).parent->RemoveChild(child);
    }
    // The position is looked up only now, since taking the child out of this same list shifts it.
    // Moving a before c in a, b, c first leaves b, c; c is then at index 1 and the result is b, a,
    // c.
    auto position = std::find(state->children.begin(), state->children.end(), adjacent);
    state->children.insert(adjacent != nullptr ? position : state->children.end(), std::move(held));
    StateOf(child).parent = this;
    // The child is fully linked and its subtree knows the document before any hook runs. Outside a
    // document only the link is made; the hooks follow when an ancestor joins one, as
    // NotifyChildAdd walks the whole subtree.
    if (state->document != nullptr) {
        ++DocumentStateOf(state->document).structureVersion;
        SetDocumentRecursive(child, state->document);
        DirtyStyle();
        NotifyChildAdd(child);
    }
}

// Takes out a direct child and returns false for anything else. OnChildRemove is called for the
// child alone and not for its descendants, unlike OnChildAdd.
bool Element::RemoveChild(Element* child)
{
    auto it = std::find(state->children.begin(), state->children.end(), child);
    if (it == state->children.end()) {
        return false;
    }
    KIV::Core::Reference<Element> held(child);  // until the hooks below have run
    if (state->document != nullptr) {
        // The hooks run before the link is cut, so they still see the child's parent, document and
        // context. The child hears of it first, then this element, then each ancestor up to the
        // root.
        child->OnChildRemove(child);
        for (Element* ancestor = this; ancestor != nullptr; ancestor = StateOf(ancestor).parent) {
            ancestor->OnChildRemove(child);
        }
        if (Context* context = DocumentStateOf(state->document).context) {
            ContextStateOf(context).ForgetElement(child);
        }
        if (Element* remembered = DocumentStateOf(state->document).rememberedFocus.Get()) {
            // The remembered element may lie deep inside the subtree that leaves, so the walk goes
            // up from it. Meeting the child on the way means it leaves too, and the document must
            // not go on remembering it.
            for (Element* e = remembered; e != nullptr; e = StateOf(e).parent) {
                if (e == child) {
                    SetRememberedFocus(state->document, nullptr);
                    break;
                }
            }
        }
        ++DocumentStateOf(state->document).structureVersion;
        DirtyStyle();
    }
    // The hooks above may have moved the child already.
    it = std::find(state->children.begin(), state->children.end(), child);
    // If a hook has already moved the child, its parent and document pointers belong to the new
    // place and are left alone.
    if (it != state->children.end()) {
        // The local reference keeps the child alive for the two lines after this.
        state->children.erase(it);  // this element's reference on its child
        StateOf(child).parent = nullptr;
        SetDocumentRecursive(child, nullptr);
    }
    return true;
}

// Searches the whole document, whichever of its elements is asked; outside a document it searches
// this element and what is below it. The walk is in document order, so of several elements with
// the same id the first one is returned.
Element* Element::GetElementById(const String& rawId)
{
    if (rawId.Empty()) {
        return nullptr;
    }
    std::string id = ToStd(rawId);
    Element* root = state->document != nullptr ? state->document : this;
    std::vector<Element*> pending{root};
    while (!pending.empty()) {
        Element* element = pending.back();
        pending.pop_back();
        for (const auto& attribute : StateOf(element).attributes) {
            if (attribute.first == "id") {
                if (attribute.second == id) {
                    return element;
                }
                // An element has at most one id attribute, so a different value settles it.
                break;
            }
        }
        for (auto it = StateOf(element).children.rbegin(); it != StateOf(element).children.rend(); ++it) {
            pending.push_back(it->Get());
        }
    }
    return nullptr;
}

// Adds matching descendants to out in document order, without clearing it and without this element
// itself. Text elements carry the tag "#text" and can be found by it.
void Element::GetElementsByTagName(std::vector<Element*>& out, const String& rawTag)
{
    String wanted(ToLowerASCII(ToStd(rawTag)).c_str());
    std::vector<Element*> pending;
    for (auto it = state->children.rbegin(); it != state->children.rend(); ++it) {
        pending.push_back(it->Get());
    }
    while (!pending.empty()) {
        Element* element = pending.back();
        pending.pop_back();
        if (StateOf(element).tag == wanted) {
            out.push_back(element);
        }
        for (auto it = StateOf(element).children.rbegin(); it != StateOf(element).children.rend(); ++it) {
            pending.push_back(it->Get());
        }
    }
}

void Element::SetInnerPML(const String& pml)
{
    std::string text = ToStd(pml);
    // The version covers the whole document, so a change of structure anywhere in it makes the
    // next call build the children again, even from the same text.
    unsigned version = state->document != nullptr ? DocumentStateOf(state->document).structureVersion : 0;
    // Writers that set the same mark-up every frame leave the tree (and the layout) alone.
    if (state->document != nullptr && text == state->lastInnerPML && version == state->lastInnerVersion) {
        return;
    }
    MarkupNode root;
    std::string error;
    bool parsed = MarkupParser::Parse(text.data(), text.size(), root, error);
    if (!parsed) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: <%s>: malformed mark-up shown as text: %s",
                   state->tag.CString(), error.c_str());
    }
    KIV::Core::Reference<Element> self(this);  // a hook of the old children may drop this element
    // Each child leaves through RemoveChild so that its hooks run and the focus is let go. Taking
    // the last one each time avoids shifting the list, and the list is read afresh because hooks
    // may change it.
    while (!state->children.empty()) {
        RemoveChild(state->children.back().Get());
    }
    if (parsed) {
        // Mark-up set inside a document follows that document's setting for event attributes; an
        // element outside any document accepts them.
        bool events = state->document == nullptr || DocumentStateOf(state->document).eventAttributes;
        DocumentBuilder::BuildChildren(this, root, events);
    } else {
        // Adopt takes over the reference the new text starts with and AppendChild adds the
        // parent's own, so the text belongs to its parent once raw goes out of scope.
        KIV::Core::Reference<ElementText> raw = KIV::Core::Reference<ElementText>::Adopt(new ElementText(pml));
        AppendChild(raw.Get());
    }
    state->lastInnerPML = text;
    // The version is read again because the rebuild itself raised it. From 7, removing one old
    // child and adding one text gives 9; keeping the 7 from above would make the next identical
    // call rebuild for nothing.
    state->lastInnerVersion = state->document != nullptr ? DocumentStateOf(state->document).structureVersion : 0;
}

void Element::GetInnerPML(String& out) const
{
    std::string text;
    BuildInnerPML(this, text);
    out = String(text.c_str());
}

String Element::GetInnerPML() const
{
    String out;
    GetInnerPML(out);
    return out;
}

const Box& Element::GetBox() const
{
    return state->box;
}

float Element::GetClientWidth() const
{
    return state->box.GetPaddingWidth();
}

float Element::GetClientHeight() const
{
    return state->box.GetPaddingHeight();
}

float Element::GetAbsoluteLeft() const
{
    return state->box.x;
}

float Element::GetAbsoluteTop() const
{
    return state->box.y;
}

float Element::GetScrollTop() const
{
    return state->scrollTop;
}

bool Element::IsVisible() const
{
    // A display of none on any ancestor hides the element, so the walk goes up as far as the
    // document. The visible flag is read from the element's own style only, and an element outside
    // a document, or in one that is not shown, is not visible.
    for (const Element* element = this; element != nullptr; element = StateOf(element).parent) {
        if (StateOf(element).style.display == ComputedStyle::Display::None) {
            return false;
        }
        if (element == state->document) {
            break;
        }
    }
    return state->style.visible && state->document != nullptr && state->document->IsShown();
}

void Element::SetScrollTop(float top)
{
    // The range is 0 to the content's extent less the padding height. With 500 of content in a
    // height of 200 the limit is 300, so 350 becomes 300 and -5 becomes 0. Content of 150 gives
    // -50, which is raised to 0: nothing to scroll.
    float limit = state->contentExtent - state->box.GetPaddingHeight();
    float scrolled = std::max(0.0f, std::min(top, std::max(0.0f, limit)));
    // The version rises only on a real change, since a new one makes the kept draw list out of
    // date.
    if (scrolled != state->scrollTop && state->document != nullptr) {
        ++DocumentStateOf(state->document).scrollVersion;  // the children are drawn elsewhere now
    }
    state->scrollTop = scrolled;
}

void Element::AddEventListener(const String& type, EventListener* listener, bool inCapturePhase)
{
    if (listener == nullptr) {
        return;
    }
    // The same listener, type and phase is registered once, and OnAttach is not called again for
    // it. The same listener for the other phase is an entry of its own.
    for (const auto& entry : state->listeners) {
        if (!entry->removed && entry->listener == listener && entry->capture == inCapturePhase && entry->type == type) {
            return;
        }
    }
    auto entry = std::make_shared<ElementState::ListenerEntry>();
    entry->type = type;
    entry->listener = listener;
    entry->capture = inCapturePhase;
    state->listeners.push_back(entry);
    listener->OnAttach(this);
}

void Element::RemoveEventListener(const String& type, EventListener* listener, bool inCapturePhase)
{
    for (auto it = state->listeners.begin(); it != state->listeners.end(); ++it) {
        // This copy of the pointer keeps the entry alive through the erase, and the flag stops a
        // running CallListeners from calling it. OnDetach comes last, as the listener may be gone
        // when it returns.
        std::shared_ptr<ElementState::ListenerEntry> entry = *it;
        if (!entry->removed && entry->listener == listener && entry->capture == inCapturePhase && entry->type == type) {
            entry->removed = true;
            state->listeners.erase(it);
            listener->OnDetach(this);
            return;
        }
    }
}

// Runs capture from the root down to the parent, then the target, then bubbling from the parent up
// to the root. The result is false once an interruptible event has been stopped.
bool Element::DispatchEvent(const String& type, const KIV::Core::Dictionary& parameters, bool interruptible,
                            bool bubbles)
{
    ReentrantScope scope(GetContext());
    Event event(this, type, parameters, interruptible);
    // The path is fixed before the first listener runs and holds references, so listeners may move
    // or remove elements without changing who is visited or leaving a dead pointer.
    std::vector<KIV::Core::Reference<Element>> path;
    for (Element* element = this; element != nullptr; element = StateOf(element).parent) {
        path.emplace_back(element);
    }
    // The index is lowered after the test, so a path of 4 visits 3, 2 and 1. Entry 0 is the
    // target, which is handled below.
    for (std::size_t i = path.size(); i-- > 1 && event.IsPropagating();) {
        SetEventPosition(event, Event::PHASE_CAPTURE, path[i].Get());
        CallListeners(path[i].Get(), event, true);
    }
    if (event.IsPropagating()) {
        SetEventPosition(event, Event::PHASE_TARGET, this);
        CallListeners(this, event, true);
        if (event.IsPropagating()) {
            CallListeners(this, event, false);
        }
    }
    // The target's own ProcessEvent runs even if a listener stopped the event. The position is set
    // again because a stop during capture leaves it at an ancestor.
    SetEventPosition(event, Event::PHASE_TARGET, this);
    ProcessEvent(event);
    if (bubbles) {
        for (std::size_t i = 1; i < path.size() && event.IsPropagating(); ++i) {
            SetEventPosition(event, Event::PHASE_BUBBLE, path[i].Get());
            CallListeners(path[i].Get(), event, false);
            // For an ancestor, unlike the target, a stop by one of its listeners also keeps its
            // own ProcessEvent from running.
            if (event.IsPropagating()) {
                path[i]->ProcessEvent(event);
            }
        }
    }
    return event.IsPropagating();
}

void Element::Click()
{
    KIV::Core::Dictionary parameters;
    DispatchEvent("click", parameters);
}

bool Element::Focus()
{
    Context* context = GetContext();
    // The document itself may take the focus without any attribute, which Blur relies on when it
    // hands the focus back. An element without a context cannot take it.
    if (context == nullptr || (!IsFocusable() && this != state->document)) {
        return false;
    }
    return context->SetFocus(this);
}

void Element::Blur()
{
    Context* context = GetContext();
    // Only the element that holds the focus itself gives it up; a focused descendant is left
    // alone.
    if (context != nullptr && context->GetFocusElement() == this) {
        context->SetFocus(state->document);
    }
}

ElementText::ElementText(const String& text) : Element("#text"), text(text) {}

void ElementText::SetText(const String& newText)
{
    text = newText;
    // New text can change the size of lines but not which styles apply, so only the layout is
    // marked.
    DirtyLayout();
}

Event::Event(Element* target, const String& type, const KIV::Core::Dictionary& parameters, bool interruptible)
    : type(type), target(target), current(target), interruptible(interruptible), parameters(parameters)
{
}

Event::~Event() = default;

// Moves the event along its path: the target stays fixed, while current names the element whose
// listeners are being called.
void SetEventPosition(Event& event, Event::Phase phase, Element* current)
{
    event.phase = phase;
    event.current = current;
}

void Event::StopPropagation()
{
    // An event that is not interruptible ignores the request and goes on along its whole path.
    if (interruptible) {
        propagating = false;
    }
}

}
