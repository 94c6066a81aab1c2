// A document: the root element of one loaded PML file (its body), with the style sheets of
// its head. Documents belong to a context, which keeps them in z-index and then show order.
// Closing is synchronous for the document's listeners ("unload" is sent inside Close, with
// the tree intact); its memory goes once the current dispatch or update has finished.
#pragma once

#include "pelvar/core/Element.h"
#include "pelvar/core/Export.h"
#include "pelvar/core/StyleSheet.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Pelvar::Core
{

class Context;
struct DrawList;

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
    bool IsShown() const { return shown; }
    bool IsModal() const { return modal && shown; }
    bool IsClosed() const { return closed; }

    // Elements made for this document, each with one reference for the caller.
    Element* CreateElement(const String& tag);
    ElementText* CreateTextNode(const String& text);

    Context* GetOwnerContext() const { return context; }
    const String& GetTitle() const { return title; }
    void SetTitle(const String& newTitle) { title = newTitle; }
    const String& GetSourceURL() const { return sourceURL; }
    // False for a document loaded without event attributes: it may reach only plain relative paths.
    bool IsTrusted() const { return eventAttributes; }
    const StyleSheet& GetStyleSheet() const { return styleSheet; }
    // The document's own sheet after the library's defaults; restyles the document.
    void SetStyleSheet(const StyleSheet& sheet);

    // Lays out now when something changed since the last layout.
    void UpdateLayout();
    bool IsLayoutDirty() const { return layoutDirty || styleDirty; }
    unsigned GetStructureVersion() const { return structureVersion; }

    // The focus this document had when another took it over, given back on return.
    Element* GetRememberedFocus() const { return rememberedFocus.Get(); }

private:
    friend class Context;
    friend class Element;
    friend class DocumentBuilder;
    friend class Renderer;
    friend class DrawListRunner;
    friend class LayoutPass;
    friend class StyleResolver;
    friend class LayoutEngine;

    Decorator* GetDecorator(const std::string& value);  // one instance per value, kept here
    void ReleaseDecorators();
    void SetRememberedFocus(Element* element);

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

}
