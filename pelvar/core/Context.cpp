// Contexts: loading and closing documents, their order, update and render, focus with its
// history, hover, and the routing of keys, text and the mouse.
#include "pelvar/core/Context.h"

#include "pelvar/core/ContextState.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/DocumentBuilder.h"
#include "pelvar/core/DrawList.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/ElementState.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/Internal.h"
#include "pelvar/core/Renderer.h"
#include "pelvar/core/Logging.h"
#include "pelvar/core/MarkupParser.h"
#include "pelvar/core/RenderInterface.h"

#include <algorithm>

namespace Pelvar::Core
{

using KIV::Core::Reference;

namespace
{

// Both LoadDocument overloads test this before appending a chunk. 128 full chunks of 8192 bytes
// come to exactly 1048576 and still load; one byte more is refused.
const std::size_t MAX_DOCUMENT_SIZE = 1024 * 1024;

// Climbs the parent links, so an element counts as inside itself. A null element or a null root
// gives false, because the loop ends before null is ever compared.
bool IsInside(const Element* element, const Element* root)
{
    for (; element != nullptr; element = StateOf(element).parent) {
        if (element == root) {
            return true;
        }
    }
    return false;
}

// An automatic z-index counts as 0, so SortDocuments orders such a document against one with an
// explicit 0 by showOrder alone.
int ZIndexOf(const ElementDocument* document)
{
    const ComputedStyle& style = StateOf(document).style;
    return style.zIndexAuto ? 0 : style.zIndex;
}

// Lends the outermost Update or Render the context's frame lists, so that a frame allocates
// nothing once they have grown; a call nested inside a hook gets lists of its own. The lists
// are left empty.
class FrameListLoan
{
public:
    using FrameLists = ContextState::FrameLists;

    explicit FrameListLoan(FrameLists& kept)
        : owner(kept.lent ? nullptr : &kept), lists(owner != nullptr ? kept : own)
    {
        // The mark makes a nested loan on the same context fall back to its own lists instead of
        // overwriting the ones the outer call is iterating.
        if (owner != nullptr) {
            owner->lent = true;
        }
    }
    // The lists are emptied while the loan still stands: dropping references may run element
    // destructors, and a call made from there must not be lent a list that is being cleared.
    // Clearing keeps the capacity for the next frame.
    ~FrameListLoan()
    {
        lists.elements.clear();
        lists.documents.clear();
        if (owner != nullptr) {
            owner->lent = false;
        }
    }
    // A copy would clear the lent mark a second time, while another loan might hold the lists.
    FrameListLoan(const FrameListLoan&) = delete;
    FrameListLoan& operator=(const FrameListLoan&) = delete;

private:
    // Members are initialised in the order of declaration, so owner has to stay above lists, whose
    // initialiser reads it.
    FrameLists own;
    FrameLists* owner;

public:
    FrameLists& lists;
};

}

// Counts the calls currently running in the context and holds a reference to it, so a handler that
// drops the last outside reference cannot destroy the context under its caller. A null context
// makes the scope do nothing.
ReentrantScope::ReentrantScope(Context* context) : context(context)
{
    if (context != nullptr) {
        ++ContextStateOf(context).depth;
    }
}

// Only the outermost scope frees closed documents. If a keydown handler closes its document, depth
// goes from 1 to 2 and back to 1, and the document survives until ProcessKeyDown's own scope
// brings it to 0. The scope's reference to the context is released after this body, so the state
// is still there while documents are freed.
ReentrantScope::~ReentrantScope()
{
    if (!context) {
        return;
    }
    ContextState& state = ContextStateOf(context.Get());
    if (--state.depth == 0 && !state.closed.empty()) {
        state.FreeClosedDocuments();
    }
}

ContextState::ContextState(Context* self, const String& name, const Vector2i& dimensions)
    : self(self), name(name), dimensions(dimensions)
{
}

Context::Context(const String& name, const Vector2i& dimensions)
    : state(std::make_unique<ContextState>(this, name, dimensions))
{
}

Context::~Context()
{
    // Closing documents holds and releases the context like any other call; the reference
    // taken here keeps those from reaching zero a second time.
    AddReference();
    // With the depth raised by hand, the scopes inside CloseDocument never reach 0, so closed
    // documents pile up in the closed list. They are freed at the end, once hover, press and focus
    // have let go of their elements.
    ++state->depth;
    UnloadAllDocuments();
    state->SetHoverChain(nullptr);
    state->pressed.Reset();
    state->focus.Reset();
    state->depth = 0;
    state->FreeClosedDocuments();
}

// The context deletes itself, so it has to live on the heap. ForgetContext comes first, while the
// pointer is still valid.
void Context::OnReferenceDeactivate()
{
    ForgetContext(this);
    delete this;
}

void SetRenderingContext(RenderInterface* render, Context* context)
{
    render->context = context;
}

const String& Context::GetName() const
{
    return state->name;
}

const Vector2i& Context::GetDimensions() const
{
    return state->dimensions;
}

int Context::GetNumDocuments() const
{
    return static_cast<int>(state->documents.size());
}

Element* Context::GetFocusElement() const
{
    return state->focus.Get();
}

// Null takes the overlay away, and Render then skips that step.
void Context::SetOverlay(ContextOverlay* overlay)
{
    state->overlay = overlay;
}

ContextOverlay* Context::GetOverlay() const
{
    return state->overlay;
}

// Only marks the documents; the new size takes effect at the next UpdateLayout, which Update,
// Render and hit testing all call.
void Context::SetDimensions(const Vector2i& newDimensions)
{
    state->dimensions = newDimensions;
    for (const Reference<ElementDocument>& document : state->documents) {
        DocumentStateOf(document).layoutDirty = true;
    }
}

void ContextState::FreeClosedDocuments()
{
    // Freeing a document may close others (from its elements' destructors).
    while (!closed.empty()) {
        // The batch is moved to a local list first, so a document closed during the freeing is
        // appended to an empty closed list and not to the vector being cleared. The loop then
        // picks it up.
        std::vector<Reference<ElementDocument>> freeing;
        freeing.swap(closed);
        freeing.clear();
    }
}

// Orders documents from bottom to top: lower z-index first, then the one shown earlier. A document
// with z-index 1 and showOrder 2 lies above one with z-index 0 and showOrder 5. Render walks this
// order forwards and GetElementAtPoint backwards, and GetModalDocument takes the last match.
void ContextState::SortDocuments()
{
    auto below = [](const Reference<ElementDocument>& a, const Reference<ElementDocument>& b) {
        int za = ZIndexOf(a.Get()), zb = ZIndexOf(b.Get());
        if (za != zb) {
            return za < zb;
        }
        return DocumentStateOf(a).showOrder < DocumentStateOf(b).showOrder;
    };
    // Render asks every frame; the order rarely changes, and the stable sort allocates.
    if (!std::is_sorted(documents.begin(), documents.end(), below)) {
        std::stable_sort(documents.begin(), documents.end(), below);
    }
}

// Runs in three steps: collect the elements with frame hooks, call OnUpdate on them, then lay out
// the documents still open. Layout comes last so that it sees what the hooks changed.
bool Context::Update()
{
    // Must be declared before the loan: the loan is then destroyed first and drops its references
    // before this scope frees closed documents.
    ReentrantScope scope(this);
    // A flat list with references: OnUpdate may rewrite the tree (even close the document);
    // elements that have left their open document meanwhile are skipped. Elements whose
    // OnUpdate does nothing are left out; each document keeps the rest, in tree order,
    // until its tree changes.
    FrameListLoan loan(state->frameLists);
    std::vector<Reference<Element>>& elements = loan.lists.elements;
    for (const Reference<ElementDocument>& document : state->documents) {
        DocumentState& kept = DocumentStateOf(document);
        if (kept.updatedVersion != kept.structureVersion) {
            kept.updated.clear();
            // A depth-first walk with an explicit stack. Children are pushed in reverse, so for
            // children A and B, B goes in first and A comes out first, which gives tree order.
            std::vector<Element*> pending{document.Get()};
            while (!pending.empty()) {
                Element* element = pending.back();
                pending.pop_back();
                if (element->HasFrameHooks()) {
                    kept.updated.push_back(element);
                }
                const std::vector<KIV::Core::Reference<Element>>& children = StateOf(element).children;
                for (auto it = children.rbegin(); it != children.rend(); ++it) {
                    pending.push_back(it->Get());
                }
            }
            kept.updatedVersion = kept.structureVersion;
        }
        // References are taken for every document before the first hook runs, since a hook may
        // remove elements that the kept lists point to.
        for (Element* element : kept.updated) {
            elements.emplace_back(element);
        }
    }
    for (const Reference<Element>& element : elements) {
        ElementDocument* document = element->GetOwnerDocument();
        if (document != nullptr && !DocumentStateOf(document).closed && DocumentStateOf(document).context == this) {
            element->OnUpdate();
        }
    }
    elements.clear();
    std::vector<Reference<ElementDocument>>& open = loan.lists.documents;
    // A copy, so that documents opened or closed during layout do not disturb the loop; the closed
    // check skips those that went away meanwhile.
    open.assign(state->documents.begin(), state->documents.end());
    for (const Reference<ElementDocument>& document : open) {
        if (!DocumentStateOf(document).closed) {
            document->UpdateLayout();
        }
    }
    return true;
}

// Fails only when there is no render interface. The renderer's previous context is put back at the
// end, so one context can be rendered from within another's rendering.
bool Context::Render()
{
    RenderInterface* render = GetRenderInterface();
    if (render == nullptr) {
        return false;
    }
    ReentrantScope scope(this);
    Context* previous = render->GetContext();
    SetRenderingContext(render, this);
    state->SortDocuments();
    FrameListLoan loan(state->frameLists);
    std::vector<Reference<ElementDocument>>& order = loan.lists.documents;
    order.assign(state->documents.begin(), state->documents.end());
    for (const Reference<ElementDocument>& document : order) {
        // Tested for each document at its turn, because rendering an earlier one may have hidden
        // or closed it since the copy was made.
        if (DocumentStateOf(document).shown && !DocumentStateOf(document).closed) {
            document->UpdateLayout();
            Renderer::Render(document.Get());
        }
    }
    order.clear();
    // Drawn after the last document and so on top of them, with this context still set on the
    // render interface.
    if (state->overlay != nullptr) {
        state->overlay->OnRender(this);
    }
    // The host's clear obeys the scissor box: never leave clipping on.
    render->EnableClipping(false);
    SetRenderingContext(render, previous);
    return true;
}

// Reads the file in chunks and hands the text to LoadFromText. Every failure is logged and returns
// null; on success the caller owns one reference to the document.
ElementDocument* Context::LoadDocument(const String& path, int flags)
{
    FileInterface* files = GetFileInterface();
    if (files == nullptr) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: no file interface to load '%s'", path.CString());
        return nullptr;
    }
    FileHandle file = files->Open(path);
    if (file == 0) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: cannot open document '%s'", path.CString());
        return nullptr;
    }
    std::string text;
    char buffer[8192];
    bool tooLarge = false;
    while (true) {
        std::size_t count = files->Read(buffer, sizeof(buffer), file);
        if (count == 0) {
            break;
        }
        // Checked before appending, so the text never grows past the limit whatever size the file
        // has.
        if (text.size() + count > MAX_DOCUMENT_SIZE) {
            tooLarge = true;
            break;
        }
        text.append(buffer, count);
    }
    // Reached both at the end of the file and after the break for an oversized one, so the handle
    // is closed on either path.
    files->Close(file);
    if (tooLarge) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: document '%s' is larger than %zu bytes", path.CString(),
                   MAX_DOCUMENT_SIZE);
        return nullptr;
    }
    return state->LoadFromText(text, path, flags);
}

// Works like the loading by path, but the stream stays the caller's to close. The document gets an
// empty source URL, which log messages show as "(stream)".
ElementDocument* Context::LoadDocument(KIV::Core::Stream* stream, int flags)
{
    if (stream == nullptr) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: no stream to load a document from");
        return nullptr;
    }
    std::string text;
    char buffer[8192];
    while (true) {
        unsigned count = stream->Read(buffer, sizeof(buffer));
        if (count == 0) {
            break;
        }
        if (text.size() + count > MAX_DOCUMENT_SIZE) {
            LogMessage(SystemInterface::LOG_ERROR, "Pelvar: document stream is larger than %zu bytes",
                       MAX_DOCUMENT_SIZE);
            return nullptr;
        }
        text.append(buffer, count);
    }
    return state->LoadFromText(text, String(), flags);
}

ElementDocument* Context::LoadDocumentFromMemory(const String& pml, int flags)
{
    return state->LoadFromText(std::string(pml.CString(), pml.Length()), String(), flags);
}

// The common end of all loading: parse, build, enter in the document list, lay out, sort, then
// send "load". The document joins the list only after parsing and building have both succeeded.
ElementDocument* ContextState::LoadFromText(const std::string& text, const String& sourceURL, int flags)
{
    const char* where = sourceURL.Empty() ? "(stream)" : sourceURL.CString();
    MarkupNode root;
    std::string error;
    if (!MarkupParser::Parse(text.data(), text.size(), root, error)) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: document %s not loaded: %s", where, error.c_str());
        return nullptr;
    }
    ReentrantScope scope(self);
    ElementDocument* document = DocumentBuilder::BuildDocument(self, root, sourceURL, flags, error);
    if (document == nullptr) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: document %s not loaded: %s", where, error.c_str());
        return nullptr;
    }
    documents.push_back(Reference<ElementDocument>::Adopt(document));  // the builder's reference
    Reference<ElementDocument> caller(document);                          // and the caller's
    // Layout and order are settled before "load" goes out, so a handler can already read element
    // positions.
    document->UpdateLayout();
    SortDocuments();
    KIV::Core::Dictionary parameters;
    document->DispatchEvent("load", parameters, false, false);
    // Hands the caller's reference over without dropping it. The returned pointer therefore stays
    // valid even if a "load" handler closed the document.
    return caller.Release();
}

void Context::UnloadDocument(ElementDocument* document)
{
    if (document != nullptr) {
        state->CloseDocument(document);
    }
}

void Context::UnloadAllDocuments()
{
    // CloseDocument erases from the live list, which would break a loop over it; the copy also
    // keeps each document alive until the loop is done.
    std::vector<Reference<ElementDocument>> open = state->documents;
    for (const Reference<ElementDocument>& document : open) {
        state->CloseDocument(document.Get());
    }
}

// Shows a document, brings it forward where needed and, with FOCUS or MODAL, picks an element to
// focus. The modal state follows the flags of the latest call, so showing a modal document again
// without MODAL ends it. Closed documents are ignored.
void ContextState::ShowDocument(ElementDocument* document, int flags)
{
    DocumentState& state = DocumentStateOf(document);
    if (state.closed) {
        return;
    }
    bool focusing = (flags & (ElementDocument::FOCUS | ElementDocument::MODAL)) != 0;
    // A document already on screen keeps its place unless it is to take focus. The fresh showOrder
    // is higher than any given before, which also lets SetFocus accept this document while an
    // older modal one is open.
    if (focusing || !state.shown) {
        state.showOrder = ++showCounter;
    }
    state.shown = true;
    state.modal = (flags & ElementDocument::MODAL) != 0;
    state.layoutDirty = true;
    SortDocuments();
    if (!focusing) {
        return;
    }
    Element* target = nullptr;
    std::vector<Element*> pending{document};
    while (!pending.empty() && target == nullptr) {
        Element* element = pending.back();
        pending.pop_back();
        // The first focusable element in tree order with "autofocus" wins; the document itself
        // does not count. Failing that comes the remembered element, and last the document.
        if (element != document && element->HasAttribute("autofocus") && element->IsFocusable()) {
            target = element;
        }
        const std::vector<KIV::Core::Reference<Element>>& children = StateOf(element).children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(it->Get());
        }
    }
    if (target == nullptr) {
        Element* remembered = state.rememberedFocus.Get();
        // The remembered element may have left this document since it had focus, so it is used
        // only if it still belongs here.
        target = remembered != nullptr && StateOf(remembered).document == document ? remembered : document;
    }
    self->SetFocus(target);
}

// Takes a document out of the context at once but leaves its memory to the outermost
// ReentrantScope, since the call may come from one of its own event handlers. A document already
// closed, or belonging to another context, is left alone.
void ContextState::CloseDocument(ElementDocument* document)
{
    DocumentState& state = DocumentStateOf(document);
    if (state.closed || state.context != self) {
        return;
    }
    ReentrantScope scope(self);
    Reference<ElementDocument> held(document);
    // Set before "unload" is sent, so a handler that closes the document again returns at the
    // check above.
    state.closed = true;
    auto it = std::find(documents.begin(), documents.end(), document);
    if (it != documents.end()) {
        closed.push_back(std::move(*it));  // the context's reference moves along
        documents.erase(it);
    }
    // Unload goes out at once, with the whole tree still there; the memory goes later.
    KIV::Core::Dictionary parameters;
    document->DispatchEvent("unload", parameters, false, false);
    state.shown = false;
    ForgetElement(document);
    // The history holds plain pointers, so the document has to be out of it before it is freed.
    focusHistory.erase(std::remove(focusHistory.begin(), focusHistory.end(), document), focusHistory.end());
    // Comes after ForgetElement, because moving the focus away there makes SetFocus store the old
    // element as this document's remembered focus once more.
    SetRememberedFocus(document, nullptr);
}

// Makes the context let go of an element and everything below it: hover chain, pressed element and
// focus. Focus lost inside a document that stays open goes to that document; otherwise it goes
// back through the history.
void ContextState::ForgetElement(Element* element)
{
    bool hovered = false;
    for (const Reference<Element>& entry : hoverChain) {
        hovered = hovered || IsInside(entry.Get(), element);
    }
    if (hovered) {
        // The whole chain goes, not just the affected part; the next UpdateHover builds it anew.
        // With null only the pseudo-class is taken off and no mouse events are sent.
        SetHoverChain(nullptr);
    }
    if (pressed && IsInside(pressed.Get(), element)) {
        pressed.Reset();
    }
    if (focus && IsInside(focus.Get(), element)) {
        ElementDocument* document = element->GetOwnerDocument();
        if (element != document && document != nullptr && !DocumentStateOf(document).closed) {
            self->SetFocus(document);
            return;
        }
        // The focused document went away: focus returns to where it was before, the last
        // document in the history that is still shown.
        Element* target = nullptr;
        // Searches from the most recent document back. With a history of A, B, C and C closing, B
        // is chosen if it is shown, else A.
        for (auto it = focusHistory.rbegin(); it != focusHistory.rend() && target == nullptr; ++it) {
            ElementDocument* candidate = *it;
            if (candidate == document || candidate->IsClosed() || !candidate->IsShown()) {
                continue;
            }
            Element* remembered = candidate->GetRememberedFocus();
            target = remembered != nullptr && StateOf(remembered).document == candidate ? remembered : candidate;
        }
        if (target != nullptr) {
            self->SetFocus(target);
        } else {
            // With no document to return to, the focus is cleared here directly, without a "blur"
            // event. Pseudo-class 2 follows the focus, as 1 follows the hover chain.
            if (focus) {
                SetPseudoClass(focus.Get(), 2, false);
            }
            focus.Reset();
        }
    }
}

// An empty id finds nothing, so documents without an id are not matched by accident. If several
// share an id, the lowest in drawing order is returned.
ElementDocument* Context::GetDocument(const String& id)
{
    if (id.Empty()) {
        return nullptr;
    }
    for (const Reference<ElementDocument>& document : state->documents) {
        if (!DocumentStateOf(document).closed && document->GetId() == id) {
            return document.Get();
        }
    }
    return nullptr;
}

// The index is a place in the current drawing order, so the same number can mean another document
// after one is shown or closed. Out of range gives null.
ElementDocument* Context::GetDocument(int index)
{
    const std::vector<Reference<ElementDocument>>& documents = state->documents;
    return index >= 0 && index < static_cast<int>(documents.size()) ? documents[index].Get() : nullptr;
}

ElementDocument* ContextState::GetModalDocument() const
{
    ElementDocument* modal = nullptr;
    for (const Reference<ElementDocument>& document : documents) {
        if (document->IsModal() && !DocumentStateOf(document).closed) {
            modal = document.Get();  // the last in drawing order is the one on top
        }
    }
    return modal;
}

// Moves the focus, or clears it when given null. All state is changed before any event goes out,
// so handlers see the new focus. False means refused: the element is in no open document of this
// context, or a modal document holds the input.
bool Context::SetFocus(Element* element)
{
    if (state->focus == element) {
        return true;
    }
    ElementDocument* document = element != nullptr ? element->GetOwnerDocument() : nullptr;
    if (element != nullptr && (document == nullptr || document->IsClosed() || document->GetOwnerContext() != this)) {
        return false;
    }
    ElementDocument* modal = state->GetModalDocument();
    // Compares showOrder and not the drawing order: with a modal document at 4, one at 3 is
    // refused, while one shown later at 5 may take focus.
    if (modal != nullptr && document != nullptr && document != modal &&
        DocumentStateOf(document).showOrder < DocumentStateOf(modal).showOrder) {
        return false;  // a modal document keeps the input until it goes
    }
    // This reference keeps the old element alive until its "blur" has been sent, even when the
    // focus held the last one.
    Reference<Element> old = state->focus;
    if (old) {
        SetPseudoClass(old.Get(), 2, false);
        if (old->GetOwnerDocument() != nullptr) {
            // Kept for each document, so ShowDocument and ForgetElement can later return to the
            // same element.
            SetRememberedFocus(old->GetOwnerDocument(), old.Get());
        }
    }
    state->focus.Reset(element);
    if (element != nullptr) {
        SetPseudoClass(element, 2, true);
        SetRememberedFocus(document, element);
        std::vector<ElementDocument*>& history = state->focusHistory;
        // Each document stands in the history once, the latest at the back: focusing something in
        // A turns A, B into B, A.
        history.erase(std::remove(history.begin(), history.end(), document), history.end());
        history.push_back(document);
    }
    KIV::Core::Dictionary parameters;
    if (old) {
        if (old->GetOwnerDocument() != nullptr) {
            old->DispatchEvent("blur", parameters, false, false);
        }
        old.Reset();
    }
    // A "blur" handler may have moved the focus on. The element then no longer has it and gets no
    // "focus" event.
    if (element != nullptr && state->focus == element) {
        element->DispatchEvent("focus", parameters, false, false);
    }
    return true;
}

// Collects the visible tab stops of the focused document in tree order and moves to the neighbour
// of the current one, wrapping at both ends. Tab never leaves the document.
bool ContextState::MoveFocusByTab(bool backwards)
{
    ElementDocument* document = focus ? focus->GetOwnerDocument() : nullptr;
    if (document == nullptr) {
        return false;
    }
    document->UpdateLayout();
    std::vector<Element*> stops;
    std::vector<Element*> pending{document};
    while (!pending.empty()) {
        Element* element = pending.back();
        pending.pop_back();
        if (element->IsTabStop() && element->IsVisible()) {
            stops.push_back(element);
        }
        for (auto it = StateOf(element).children.rbegin(); it != StateOf(element).children.rend(); ++it) {
            pending.push_back(it->Get());
        }
    }
    if (stops.empty()) {
        return false;  // nothing to move to: the focus stays
    }
    auto it = std::find(stops.begin(), stops.end(), focus.Get());
    std::size_t next;
    // The focus may be on something that is no tab stop, such as the document itself. Forwards
    // then starts at the first stop, backwards at the last.
    if (it == stops.end()) {
        next = backwards ? stops.size() - 1 : 0;
    } else {
        std::size_t index = static_cast<std::size_t>(it - stops.begin());
        // The size is added before 1 is taken off because the index is unsigned. With three stops,
        // going back from 0 gives (0 + 3 - 1) % 3 = 2, and going on from 2 gives 3 % 3 = 0.
        next = backwards ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
    }
    return self->SetFocus(stops[next]);
}

// Sends a key event to the focused element and returns what DispatchEvent reports. With no focus,
// or focus in a hidden document, the key goes nowhere and the result is true.
bool ContextState::SendKey(const char* type, int key, int modifiers)
{
    Element* target = focus.Get();
    if (target == nullptr || target->GetOwnerDocument() == nullptr || !target->GetOwnerDocument()->IsShown()) {
        return true;
    }
    KIV::Core::Dictionary parameters;
    KIV::Core::Variant value;
    value.Set(key);
    parameters.Set("key_identifier", value);
    value.Set(modifiers);
    parameters.Set("modifiers", value);
    value.Set((modifiers & MODIFIER_CTRL) != 0 ? 1 : 0);
    parameters.Set("ctrl_key", value);
    value.Set((modifiers & MODIFIER_SHIFT) != 0 ? 1 : 0);
    parameters.Set("shift_key", value);
    value.Set((modifiers & MODIFIER_ALT) != 0 ? 1 : 0);
    parameters.Set("alt_key", value);
    return target->DispatchEvent(String(type), parameters);
}

bool Context::ProcessKeyDown(int key, int modifiers)
{
    ReentrantScope scope(this);
    // The event goes first, and a false result ends the call here, so a handler can keep Tab from
    // moving the focus.
    if (!state->SendKey("keydown", key, modifiers)) {
        return false;
    }
    if (key == KEY_TAB) {
        state->MoveFocusByTab((modifiers & MODIFIER_SHIFT) != 0);
    }
    return true;
}

bool Context::ProcessKeyUp(int key, int modifiers)
{
    ReentrantScope scope(this);
    return state->SendKey("keyup", key, modifiers);
}

// Text follows the same rule as keys: without a focused element in a shown document the character
// is dropped and the result is true.
bool Context::ProcessTextInput(unsigned short character)
{
    ReentrantScope scope(this);
    Element* target = state->focus.Get();
    if (target == nullptr || target->GetOwnerDocument() == nullptr || !target->GetOwnerDocument()->IsShown()) {
        return true;
    }
    KIV::Core::Dictionary parameters;
    KIV::Core::Variant value;
    value.Set(static_cast<int>(character));
    parameters.Set("data", value);
    return target->DispatchEvent("textinput", parameters);
}

// Finds the topmost element at a point by asking children before their parent. Text elements are
// never hit, so a point on text goes to the element around it, and display none rules out the
// whole subtree.
static Element* HitTest(Element* element, float x, float y)
{
    const ElementState& state = StateOf(element);
    const ComputedStyle& style = state.style;
    if (style.display == ComputedStyle::Display::None || dynamic_cast<ElementText*>(element) != nullptr) {
        return nullptr;
    }
    const Box& box = state.box;
    // A clipping element hides whatever lies outside its box, so its children are not asked
    // either. Without clipping they are, since they may reach beyond the parent.
    if (style.ClipsContent() && !box.Contains(x, y)) {
        return nullptr;
    }
    // Child boxes do not include the scrolling, so the point is moved instead: with scrollTop 40,
    // a pointer at y 100 is tested against the children at 140. Nested scrolling boxes add up
    // through the recursion.
    float childY = style.ClipsContent() ? y + state.scrollTop : y;
    // Later children and higher z-indices are drawn on top, so they are asked first.
    std::vector<Element*> order;
    order.reserve(state.children.size());
    for (const KIV::Core::Reference<Element>& child : state.children) {
        order.push_back(child.Get());
    }
    // A z-index counts only on positioned elements; the rest compare as 0. The stable sort keeps
    // tree order among equals, so the reverse walk below asks the later sibling first.
    std::stable_sort(order.begin(), order.end(), [](const Element* a, const Element* b) {
        const ComputedStyle& sa = StateOf(a).style;
        const ComputedStyle& sb = StateOf(b).style;
        int za = sa.IsPositioned() && !sa.zIndexAuto ? sa.zIndex : 0;
        int zb = sb.IsPositioned() && !sb.zIndexAuto ? sb.zIndex : 0;
        return za < zb;
    });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (Element* hit = HitTest(*it, x, childY)) {
            return hit;
        }
    }
    // An invisible element cannot be hit itself, but its children were asked above and may have
    // been.
    if (style.visible && box.Contains(x, y)) {
        return element;
    }
    return nullptr;
}

// Asks the shown documents from the top down, bringing each one's layout up to date first so that
// boxes match the current tree.
Element* Context::GetElementAtPoint(float x, float y) const
{
    ElementDocument* modal = state->GetModalDocument();
    for (auto it = state->documents.rbegin(); it != state->documents.rend(); ++it) {
        ElementDocument* document = it->Get();
        if (!DocumentStateOf(document).shown || DocumentStateOf(document).closed) {
            continue;
        }
        document->UpdateLayout();
        if (Element* hit = HitTest(document, x, y)) {
            return hit;
        }
        if (document == modal) {
            break;  // nothing below a modal document takes the mouse
        }
    }
    return nullptr;
}

Element* Context::GetHoverElement() const
{
    return state->hoverChain.empty() ? nullptr : state->hoverChain.front().Get();
}

// Replaces the chain of hovered elements, which runs from the innermost element up through its
// parents. Elements in both chains keep their pseudo-class throughout: moving between two buttons
// of one panel changes the buttons and not the panel.
void ContextState::SetHoverChain(Element* element)
{
    std::vector<Reference<Element>> chain;
    for (Element* e = element; e != nullptr; e = e->GetParentNode()) {
        chain.emplace_back(e);
    }
    Reference<Element> oldTarget = hoverChain.empty() ? Reference<Element>() : hoverChain.front();
    std::vector<Reference<Element>> old;
    old.swap(hoverChain);
    for (const Reference<Element>& e : old) {
        if (std::find(chain.begin(), chain.end(), e) == chain.end()) {
            SetPseudoClass(e.Get(), 1, false);
        }
    }
    for (const Reference<Element>& e : chain) {
        SetPseudoClass(e.Get(), 1, true);
    }
    // Stored before the events, so handlers asking for the hover element get the new one.
    hoverChain = std::move(chain);
    old.clear();
    if (oldTarget != element) {
        KIV::Core::Dictionary parameters;
        // "mouseout" is sent only when the pointer goes on to another element, and only if the old
        // target is still in an open document.
        if (oldTarget && oldTarget->GetOwnerDocument() != nullptr &&
            !oldTarget->GetOwnerDocument()->IsClosed() && element != nullptr) {
            oldTarget->DispatchEvent("mouseout", parameters);
        }
        // The "mouseout" handler may have changed the chain, for instance by removing the new
        // element; "mouseover" is sent only if that element is still the hovered one.
        if (element != nullptr && !hoverChain.empty() && hoverChain.front() == element) {
            element->DispatchEvent("mouseover", parameters);
        }
    }
}

// Works out the hovered element again from the last known pointer position; a negative mouseX
// stands for no position yet. Button and wheel handling call it too, because the tree may have
// changed since the pointer last moved.
void ContextState::UpdateHover()
{
    Element* element =
        mouseX >= 0 ? self->GetElementAtPoint(static_cast<float>(mouseX), static_cast<float>(mouseY)) : nullptr;
    if (element != self->GetHoverElement()) {
        SetHoverChain(element);
    }
}

bool Context::ProcessMouseMove(int x, int y, int modifiers)
{
    ReentrantScope scope(this);
    // The first report only says where the pointer is (a window opened beneath it reports
    // that much): it has not moved.
    const bool moved = state->mouseX >= 0 && (x != state->mouseX || y != state->mouseY);
    // Overwritten only after the comparison above. Reports of (10, 10), (12, 10) and (12, 10)
    // again give mouse_moved 0, 1 and 0.
    state->mouseX = x;
    state->mouseY = y;
    state->UpdateHover();
    bool result = true;
    if (Element* target = GetHoverElement()) {
        KIV::Core::Dictionary parameters;
        KIV::Core::Variant value;
        value.Set(x);
        parameters.Set("mouse_x", value);
        value.Set(y);
        parameters.Set("mouse_y", value);
        value.Set(moved ? 1 : 0);
        parameters.Set("mouse_moved", value);
        value.Set(modifiers);
        parameters.Set("modifiers", value);
        result = target->DispatchEvent("mousemove", parameters);
    }
    return result;
}

bool Context::ProcessMouseButtonDown(int button, int modifiers)
{
    ReentrantScope scope(this);
    state->UpdateHover();
    // A counted reference, because the focus change below runs "blur" and "focus" handlers that
    // may remove the element before "mousedown" is sent.
    Reference<Element> target(GetHoverElement());
    if (!target) {
        return true;
    }
    if (button == 0) {
        // Remembered until button 0 is released, when ProcessMouseButtonUp decides whether it was
        // a click. Other buttons touch neither this nor the focus.
        state->pressed = target;
        // The nearest element that can hold focus takes it; a press elsewhere leaves the
        // focus alone, so keys keep going where they went.
        for (Element* e = target.Get(); e != nullptr; e = e->GetParentNode()) {
            if (e->IsFocusable() || e->IsTabStop()) {
                SetFocus(e);
                break;
            }
        }
    }
    KIV::Core::Dictionary parameters;
    KIV::Core::Variant value;
    value.Set(button);
    parameters.Set("button", value);
    value.Set(modifiers);
    parameters.Set("modifiers", value);
    return target->DispatchEvent("mousedown", parameters);
}

bool Context::ProcessMouseButtonUp(int button, int modifiers)
{
    ReentrantScope scope(this);
    state->UpdateHover();
    bool result = true;
    if (Reference<Element> target{GetHoverElement()}) {
        KIV::Core::Dictionary parameters;
        KIV::Core::Variant value;
        value.Set(button);
        parameters.Set("button", value);
        value.Set(modifiers);
        parameters.Set("modifiers", value);
        result = target->DispatchEvent("mouseup", parameters);
        // A click is a press and a release of button 0 on the same element.
        Reference<Element>& pressed = state->pressed;
        // Read after "mouseup", whose handler may have removed the pressed element and so emptied
        // this. The release may also land on a descendant of the pressed element; the click still
        // goes to the pressed one.
        if (button == 0 && pressed && IsInside(target.Get(), pressed.Get()) && pressed->GetOwnerDocument() != nullptr) {
            // Moved out before the click, so the element stays alive during its handlers and the
            // context no longer counts it as pressed.
            Reference<Element> clicked = std::move(pressed);
            clicked->Click();
        }
    }
    // Every release of button 0 ends the press, even over nothing, so a later release cannot
    // complete an old one.
    if (button == 0) {
        state->pressed.Reset();
    }
    return result;
}

bool Context::ProcessMouseWheel(int steps, int modifiers)
{
    ReentrantScope scope(this);
    state->UpdateHover();
    Reference<Element> target(GetHoverElement());
    if (!target) {
        return true;
    }
    KIV::Core::Dictionary parameters;
    KIV::Core::Variant value;
    value.Set(steps);
    parameters.Set("wheel_delta", value);
    value.Set(modifiers);
    parameters.Set("modifiers", value);
    // Handlers come first: a false result stops the scrolling below and is passed on to the
    // caller.
    if (!target->DispatchEvent("mousescroll", parameters)) {
        return false;
    }
    // The nearest scrolling box moves by 40 pixels per step.
    for (Element* e = target.Get(); e != nullptr; e = e->GetParentNode()) {
        ComputedStyle::Overflow overflow = e->GetComputedStyle().overflow;
        // A box whose content fits is passed over, so the wheel reaches the next scrolling box
        // around it.
        if ((overflow == ComputedStyle::Overflow::Scroll || overflow == ComputedStyle::Overflow::Auto) &&
            StateOf(e).contentExtent > e->GetBox().GetPaddingHeight()) {
            // Positive steps move towards the end of the content: 3 steps ask for 120 pixels more,
            // -2 for 80 less.
            e->SetScrollTop(e->GetScrollTop() + 40.0f * static_cast<float>(steps));
            break;
        }
    }
    return true;
}

}
