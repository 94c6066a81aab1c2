// A document: the root element of one loaded PML file (its body), with the style sheets of
// its head. Documents belong to a context, which keeps them in z-index and then show order.
// Closing is synchronous for the document's listeners ("unload" is sent inside Close, with
// the tree intact); its memory goes once the current dispatch or update has finished.
#pragma once

#include "pelvar/core/Element.h"
#include "pelvar/core/Export.h"

#include <memory>

namespace Pelvar::Core
{

class Context;
class StyleSheet;
struct DocumentState;

class PELVAR_CORE_API ElementDocument : public Element
{
public:
    enum FocusFlags : int
    {
        NONE = 0,   // show, leave the focus where it is
        FOCUS = 2,  // show, raise and take the focus
        MODAL = 4,  // as FOCUS, and no other document gets input while this one is shown
    };

    explicit ElementDocument(const String& tag);
    ~ElementDocument() override;

    void Show(int focusFlags = FOCUS);
    void Hide();
    // Sends "unload", leaves the context's documents at once and is freed later; closing
    // again does nothing.
    void Close();
    bool IsShown() const;
    bool IsModal() const;  // shown with MODAL
    bool IsClosed() const;

    // Elements made for this document, each with one reference for the caller.
    Element* CreateElement(const String& tag);
    ElementText* CreateTextNode(const String& text);

    Context* GetOwnerContext() const;
    const String& GetTitle() const;
    void SetTitle(const String& title);
    const String& GetSourceURL() const;
    // False for a document loaded without event attributes: it may reach only plain relative paths.
    bool IsTrusted() const;
    const StyleSheet& GetStyleSheet() const;
    // The document's own sheet after the library's defaults; restyles the document.
    void SetStyleSheet(const StyleSheet& sheet);

    // Lays out now when something changed since the last layout.
    void UpdateLayout();
    bool IsLayoutDirty() const;
    unsigned GetStructureVersion() const;  // grows with each change of the tree

    // The focus this document had when another took it over, given back on return.
    Element* GetRememberedFocus() const;

private:
    friend DocumentState& DocumentStateOf(ElementDocument* document);
    friend const DocumentState& DocumentStateOf(const ElementDocument* document);

    std::unique_ptr<DocumentState> documentState;  // see ElementState.h
};

}
