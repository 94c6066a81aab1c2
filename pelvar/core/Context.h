// A context: a set of documents drawn into one area of the host, with the focus, the hover
// state and the input routing. Input, Update and Render may be called from inside event
// listeners and element hooks: documents closed meanwhile are freed only when the outermost
// call returns.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/KeyCodes.h"
#include "pelvar/core/Types.h"

#include "core/ReferenceCountable.h"
#include "core/Stream.h"

#include <memory>

namespace Pelvar::Core
{

class Context;
class Element;
class ElementDocument;
struct ContextState;

// Drawn over every document at the end of Render (the visual debugger is one).
class PELVAR_CORE_API ContextOverlay
{
public:
    virtual ~ContextOverlay();
    virtual void OnRender(Context* context) = 0;
};

class PELVAR_CORE_API Context : public KIV::Core::ReferenceCountable
{
public:
    enum LoadFlags : int
    {
        LOAD_DEFAULT = 0,
        LOAD_NO_EVENT_ATTRIBUTES = 1,  // on* attributes make no listeners: for untrusted documents
    };

    Context(const String& name, const Vector2i& dimensions);
    ~Context() override;

    const String& GetName() const;
    const Vector2i& GetDimensions() const;
    void SetDimensions(const Vector2i& newDimensions);

    bool Update();  // every element's OnUpdate, once each, then layout of what changed
    bool Render();  // every shown document, then the overlay; clipping off at the end

    // Each returns the document with one reference for the caller (the context keeps its
    // own), or null with a log line. "load" has been sent when it returns.
    ElementDocument* LoadDocument(const String& path, int flags = LOAD_DEFAULT);
    ElementDocument* LoadDocument(KIV::Core::Stream* stream, int flags = LOAD_DEFAULT);
    ElementDocument* LoadDocumentFromMemory(const String& pml, int flags = LOAD_DEFAULT);
    void UnloadDocument(ElementDocument* document);  // the same as its Close
    void UnloadAllDocuments();

    ElementDocument* GetDocument(const String& id);  // open documents only; "" gives null
    ElementDocument* GetDocument(int index);         // in drawing order
    int GetNumDocuments() const;

    Element* GetFocusElement() const;
    Element* GetHoverElement() const;
    Element* GetElementAtPoint(float x, float y) const;

    // Input, in the engine's key codes and modifier bits (KeyCodes.h). Each returns true when
    // nothing stopped the event.
    bool ProcessKeyDown(int key, int modifiers);
    bool ProcessKeyUp(int key, int modifiers);
    bool ProcessTextInput(unsigned short character);
    bool ProcessMouseMove(int x, int y, int modifiers);
    bool ProcessMouseButtonDown(int button, int modifiers);
    bool ProcessMouseButtonUp(int button, int modifiers);
    bool ProcessMouseWheel(int steps, int modifiers);

    void SetOverlay(ContextOverlay* overlay);  // not owned
    ContextOverlay* GetOverlay() const;

    // Moves the focus to the element (null: to nothing). Used by Element::Focus.
    bool SetFocus(Element* element);

protected:
    void OnReferenceDeactivate() override;

private:
    friend ContextState& ContextStateOf(Context* context);
    friend const ContextState& ContextStateOf(const Context* context);

    std::unique_ptr<ContextState> state;  // see ContextState.h
};

}
