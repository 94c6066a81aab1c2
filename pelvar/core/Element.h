// The node of a document: a tag with attributes, classes and style, children, a laid-out
// box, and event listeners. Elements are reference counted: a parent holds one reference on
// each child, and an element whose count reaches 0 is freed through the instancer that made
// it. Text between tags lives in ElementText children.
//
// Contents: overridable hooks; identity and attributes; classes and style; the tree;
// mark-up; the box; events and focus.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Property.h"
#include "pelvar/core/Types.h"

#include "core/Dictionary.h"
#include "core/Reference.h"
#include "core/ReferenceCountable.h"

#include <memory>
#include <vector>

namespace Pelvar::Core
{

class Context;
class Decorator;
class ElementDocument;
class ElementInstancer;
class Event;
class EventListener;
struct Box;
struct ComputedStyle;
struct ElementState;

class PELVAR_CORE_API Element : public KIV::Core::ScriptInterface
{
public:
    explicit Element(const String& tag);
    virtual ~Element();

    // -- Hooks for derived elements ------------------------------------------------------
    // The default action of events reaching this element (target and bubble phases).
    virtual void ProcessEvent(Event& event);
    virtual void OnUpdate();  // once per Context::Update
    virtual void OnRender();  // after this element's own drawing, before its children
    // Whether OnUpdate and OnRender must be called each frame. The base: for every type
    // derived from Element, which may have overridden them. A type whose two hooks are
    // Element's own can answer false: its elements are then left out of the frame's update
    // and drawn with the rest of their document's geometry.
    virtual bool HasFrameHooks() const;
    // Called with the element itself when it joins a document (owner document already
    // set), then on each of its ancestors with it.
    virtual void OnChildAdd(Element* child);
    virtual void OnChildRemove(Element* child);  // on the element and its ancestors, before it leaves
    virtual bool IsFocusable() const;            // may hold focus; the base: the attribute "autofocus"
    virtual bool IsTabStop() const;              // takes part in Tab order; the base: false
    virtual void OnAttributeChange(const String& name);  // the name in lower case
    // Extra inline content of a control (the text of an input); the base has none.
    virtual bool GetIntrinsicText(String& text) const;
    // True when the control draws its intrinsic text itself (the text field, which scrolls
    // it): layout then gives the text one unbroken line of room and draws none of it.
    virtual bool DrawsIntrinsicText() const;
    // An image shown over the content box, and its natural size; the base has none. The
    // texture may be 0 (an image that failed to load keeps its place at size 0).
    virtual bool GetImage(TextureHandle& texture, Vector2f& dimensions);

    // -- Identity and attributes ---------------------------------------------------------
    const String& GetTagName() const;
    String GetId() const;
    void SetId(const String& id);
    void SetAttribute(const String& name, const String& value);
    String GetAttribute(const String& name, const String& defaultValue = String()) const;
    bool HasAttribute(const String& name) const;
    void RemoveAttribute(const String& name);
    int GetNumAttributes() const;
    // Copies of the attributes as a dictionary of texts.
    void GetAttributes(KIV::Core::Dictionary& out) const;

    // -- Classes and style ---------------------------------------------------------------
    void SetClassNames(const String& names);  // blank-separated
    String GetClassNames() const;
    void SetClass(const String& name, bool set);
    bool IsClassSet(const String& name) const;
    // A style value set from code wins over every style-sheet rule. False (with a log
    // line) for an unknown property or a value it cannot take.
    bool SetProperty(const String& name, const String& value);
    bool SetProperty(const String& name, const Property& property);
    void RemoveProperty(const String& name);
    bool IsPseudoClassSet(const String& name) const;  // "hover" or "focus"
    const ComputedStyle& GetComputedStyle() const;    // ComputedStyle.h, inside the library

    // -- The tree ------------------------------------------------------------------------
    Element* GetParentNode() const;
    ElementDocument* GetOwnerDocument() const;
    Context* GetContext() const;
    int GetNumChildren() const;
    Element* GetChild(int index) const;
    // Adds a reference to the child; a child of another parent is moved. domElement is kept
    // for the callers' sake: every child is part of the tree.
    void AppendChild(Element* child, bool domElement = true);
    void InsertBefore(Element* child, Element* adjacent);  // null adjacent appends
    bool RemoveChild(Element* child);  // false when it is not a child; removes this element's reference
    // Searches the whole owner document (or this element's subtree when it has none).
    Element* GetElementById(const String& id);
    void GetElementsByTagName(std::vector<Element*>& out, const String& tagName);

    // -- Mark-up -------------------------------------------------------------------------
    // Parses the fragment and replaces the children with it. Malformed mark-up is logged
    // and replaces the children with its text shown as it stands.
    void SetInnerPML(const String& pml);
    void GetInnerPML(String& out) const;
    String GetInnerPML() const;

    // -- The box -------------------------------------------------------------------------
    const Box& GetBox() const;      // Box.h, inside the library
    float GetClientWidth() const;   // the padding box's
    float GetClientHeight() const;
    float GetAbsoluteLeft() const;  // of the padding box, in context pixels
    float GetAbsoluteTop() const;
    bool IsVisible() const;  // displayed and not hidden, up to the document
    float GetScrollTop() const;
    void SetScrollTop(float top);

    // -- Events and focus ----------------------------------------------------------------
    // The listener is not owned. A registration already present is not added twice.
    void AddEventListener(const String& type, EventListener* listener, bool inCapturePhase = false);
    void RemoveEventListener(const String& type, EventListener* listener, bool inCapturePhase = false);
    // Sends an event through the tree with this element as target. Returns false when a
    // listener stopped it.
    bool DispatchEvent(const String& type, const KIV::Core::Dictionary& parameters, bool interruptible = true,
                       bool bubbles = true);
    void Click();  // dispatches "click"
    bool Focus();  // false when the element cannot take focus
    void Blur();

protected:
    void OnReferenceDeactivate() override;
    void DirtyLayout();  // the owner document lays out again before it next draws
    void DirtyStyle();   // styles are resolved again, then layout

private:
    friend ElementState& StateOf(Element* element);
    friend const ElementState& StateOf(const Element* element);

    std::unique_ptr<ElementState> state;  // see ElementState.h
};

// A run of text. Its style is its parent's; its layout is the glyph fragments it placed.
class PELVAR_CORE_API ElementText : public Element
{
public:
    explicit ElementText(const String& text);
    const String& GetText() const { return text; }
    void SetText(const String& text);

private:
    String text;
};

}
