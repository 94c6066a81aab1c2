// A context: a set of documents drawn into one area of the host, with the focus, the hover
// state and the input routing. Input, Update and Render may be called from inside event
// listeners and element hooks: documents closed meanwhile are freed only when the outermost
// call returns.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/KeyCodes.h"
#include "pelvar/core/Types.h"

#include "core/Reference.h"
#include "core/ReferenceCountable.h"
#include "core/Stream.h"

#include <string>
#include <vector>

namespace Pelvar::Core
{

class Context;
class Element;
class ElementDocument;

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

    const String& GetName() const { return name; }
    const Vector2i& GetDimensions() const { return dimensions; }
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
    int GetNumDocuments() const { return static_cast<int>(documents.size()); }

    Element* GetFocusElement() const { return focus.Get(); }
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

    void SetOverlay(ContextOverlay* overlay) { this->overlay = overlay; }  // not owned
    ContextOverlay* GetOverlay() const { return overlay; }

    // Moves the focus to the element (null: to nothing). Used by Element::Focus.
    bool SetFocus(Element* element);

protected:
    void OnReferenceDeactivate() override;

private:
    friend class ElementDocument;
    friend class Element;

    // Held by every entry point for its length (and by an element's dispatch): keeps the
    // context alive and its depth raised, so that documents closed meanwhile are freed when
    // the outermost call returns, however it returns. A null context holds nothing.
    class ReentrantScope
    {
    public:
        explicit ReentrantScope(Context* context);
        ~ReentrantScope();
        ReentrantScope(const ReentrantScope&) = delete;
        ReentrantScope& operator=(const ReentrantScope&) = delete;

    private:
        KIV::Core::Reference<Context> context;
    };

    // The lists Update and Render fill each frame, kept between frames.
    struct FrameLists
    {
        std::vector<KIV::Core::Reference<Element>> elements;
        std::vector<KIV::Core::Reference<ElementDocument>> documents;
        bool lent = false;
    };
    class FrameListLoan;

    ElementDocument* LoadFromText(const std::string& text, const String& sourceURL, int flags);
    void ShowDocument(ElementDocument* document, int flags);
    void CloseDocument(ElementDocument* document);
    void SortDocuments();
    void FreeClosedDocuments();
    void ForgetElement(Element* element);  // an element leaving its document
    ElementDocument* GetInputDocument(float x, float y) const;
    ElementDocument* GetModalDocument() const;
    bool MoveFocusByTab(bool backwards);
    void UpdateHover();
    void SetHoverChain(Element* element);
    bool SendKey(const char* type, int key, int modifiers);

    String name;
    Vector2i dimensions;
    std::vector<KIV::Core::Reference<ElementDocument>> documents;  // open, in drawing order
    std::vector<KIV::Core::Reference<ElementDocument>> closed;     // waiting to be freed
    std::vector<KIV::Core::Reference<Element>> hoverChain;         // hovered element and its ancestors
    KIV::Core::Reference<Element> focus;
    KIV::Core::Reference<Element> pressed;  // where button 0 went down
    std::vector<ElementDocument*> focusHistory;  // documents in the order they took focus; each leaves it when closed
    ContextOverlay* overlay = nullptr;
    FrameLists frameLists;
    int depth = 0;
    int showCounter = 0;
    int mouseX = -1;
    int mouseY = -1;
};

}
