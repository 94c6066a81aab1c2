// The state behind a context, private to the library: its documents open and closed, the
// hover chain, the focus and its history, the press, the mouse position and the lists a
// frame reuses, and the steps its entry points and its documents' elements share. Context
// holds it in one member; elements and documents reach it through ContextStateOf. No
// exported header includes this one.
#pragma once

#include "pelvar/core/Context.h"

#include "core/Reference.h"

#include <string>
#include <vector>

namespace Pelvar::Core
{

// Held by every entry point of a context for its length (and by an element's dispatch): keeps
// the context alive and its depth raised, so that documents closed meanwhile are freed when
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

struct ContextState
{
    // The lists Update and Render fill each frame, kept between frames.
    struct FrameLists
    {
        std::vector<KIV::Core::Reference<Element>> elements;
        std::vector<KIV::Core::Reference<ElementDocument>> documents;
        bool lent = false;
    };

    ContextState(Context* self, const String& name, const Vector2i& dimensions);

    // -- Steps of the entry points -------------------------------------------------------
    ElementDocument* LoadFromText(const std::string& text, const String& sourceURL, int flags);
    void ShowDocument(ElementDocument* document, int flags);  // ElementDocument::Show
    void CloseDocument(ElementDocument* document);            // ElementDocument::Close
    void SortDocuments();
    void FreeClosedDocuments();
    void ForgetElement(Element* element);  // an element leaving its document
    ElementDocument* GetModalDocument() const;
    bool MoveFocusByTab(bool backwards);
    void UpdateHover();
    void SetHoverChain(Element* element);
    bool SendKey(const char* type, int key, int modifiers);

    Context* self;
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

inline ContextState& ContextStateOf(Context* context)
{
    return *context->state;
}

inline const ContextState& ContextStateOf(const Context* context)
{
    return *context->state;
}

}
