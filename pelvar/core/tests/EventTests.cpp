// Events: capture, target and bubble; stopping; listeners that are never owned; event
// attributes.
#include "pelvar/core/tests/TestHost.h"

#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/EventListenerInstancer.h"
#include "pelvar/core/Factory.h"

using namespace Pelvar::Testing;

namespace
{

class Events : public PelvarTest
{
};

// An element whose default action is journalled.
class JournalElement : public Element
{
public:
    explicit JournalElement(const String& tag) : Element(tag) {}
    // The base class handles the event first, so the entry is appended only once Element's own
    // handling has returned. The entry has the form default:type@id, with no phase number, which
    // sets it apart from what the listeners write.
    void ProcessEvent(Event& event) override
    {
        Element::ProcessEvent(event);
        if (journal != nullptr) {
            journal->push_back(std::string("default:") + event.GetType().CString() + "@" + GetId().CString());
        }
    }
    // Not owned. While it is null the element records nothing, and the vector it points to must
    // outlive the element.
    std::vector<std::string>* journal = nullptr;
};

}

TEST_F(Events, UsageExample)
{
    ElementDocument* document = Load("<body id='doc'><div id='menu'><button id='play'>Play</button></div></body>");
    ASSERT_NE(document, nullptr);
    std::vector<std::string> journal;
    RecordingListener listener(&journal, "l");
    document->AddEventListener("click", &listener);
    EXPECT_EQ(listener.attached, 1);
    document->GetElementById("play")->Click();
    // This has to be an ASSERT, because the next line reads journal[0], which must not happen on
    // an empty vector.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], "l:click@doc:4");  // heard on the document as it bubbled
    document->RemoveEventListener("click", &listener);
    EXPECT_EQ(listener.detached, 1);
    document->GetElementById("play")->Click();
    EXPECT_EQ(journal.size(), 1u);
    document->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Events, CaptureTargetBubble)
{
    ElementDocument* document = Load("<body id='doc'><div id='outer'><div id='inner'/></div></body>");
    ASSERT_NE(document, nullptr);
    std::vector<std::string> journal;
    RecordingListener capture(&journal, "capture");
    RecordingListener bubble(&journal, "bubble");
    Element* outer = document->GetElementById("outer");
    Element* inner = document->GetElementById("inner");
    // Both listeners go on all three elements, which makes six registrations. The cast gives the
    // braced list one element type, since document is an ElementDocument pointer and the other two
    // are Element pointers.
    for (Element* element : {static_cast<Element*>(document), outer, inner}) {
        element->AddEventListener("ping", &capture, true);
        element->AddEventListener("ping", &bubble, false);
    }
    KIV::Core::Dictionary parameters;
    EXPECT_TRUE(inner->DispatchEvent("ping", parameters));
    // Capture runs from the document down to the target, and bubbling climbs back up. The last
    // number of an entry is the phase: 1 while capturing, 2 at the target, 4 while bubbling. On
    // inner both listeners report 2, whichever phase they were registered for.
    const std::vector<std::string> expected = {
        "capture:ping@doc:1",   "capture:ping@outer:1", "capture:ping@inner:2",
        "bubble:ping@inner:2",  "bubble:ping@outer:4",  "bubble:ping@doc:4",
    };
    EXPECT_EQ(journal, expected);

    struct Case
    {
        const char* stopAt;
        std::size_t heard;
    };
    // The entry that stops the event is itself counted. Stopping at capture:ping@inner:2 leaves 3
    // entries, so the bubble listener on that same element is not called either. Stopping at
    // bubble:ping@outer:4 leaves 5, and only the document's bubble listener is missed.
    const Case cases[] = {{"capture:ping@doc:1", 1}, {"capture:ping@inner:2", 3}, {"bubble:ping@outer:4", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        journal.clear();
        // This relies on the listener writing its journal entry before it calls onEvent, so that
        // back() is the entry of the call in progress and the journal is not empty.
        auto stop = [&](Event& event) {
            if (journal.back() == c.stopAt) {
                event.StopPropagation();
            }
        };
        capture.onEvent = stop;
        bubble.onEvent = stop;
        // A false result is how the caller learns that a listener stopped the event.
        EXPECT_FALSE(inner->DispatchEvent("ping", parameters));
        EXPECT_EQ(journal.size(), c.heard);
    }
    capture.onEvent = nullptr;
    bubble.onEvent = nullptr;
    // An event that cannot be stopped goes everywhere.
    journal.clear();
    // Each bubble call now asks to stop, beginning at the target. If the request were honoured,
    // only four entries would be written.
    bubble.onEvent = [](Event& event) { event.StopPropagation(); };
    // The third argument makes the event one that cannot be stopped, so the result is true and all
    // six registrations are heard, as in the first dispatch.
    EXPECT_TRUE(inner->DispatchEvent("ping", parameters, false));
    EXPECT_EQ(journal.size(), 6u);
    document->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Events, ListenersAddedOnceAndRemovedSafely)
{
    ElementDocument* document = Load("<body id='doc'><div id='x'/></body>");
    ASSERT_NE(document, nullptr);
    std::vector<std::string> journal;
    RecordingListener first(&journal, "first");
    RecordingListener second(&journal, "second");
    Element* x = document->GetElementById("x");
    x->AddEventListener("ping", &first);
    x->AddEventListener("ping", &first);  // the same registration again: ignored
    EXPECT_EQ(first.attached, 1);
    x->AddEventListener("ping", &second);
    // The first removes the second, which must then not be called.
    first.onEvent = [&](Event&) { x->RemoveEventListener("ping", &second); };
    KIV::Core::Dictionary parameters;
    x->DispatchEvent("ping", parameters);
    // Both listeners were registered when the dispatch began, so a dispatch that walked a plain
    // copy of the list would still call second. The removal has to take effect in the middle of
    // the walk.
    EXPECT_EQ(journal, std::vector<std::string>{"first:ping@x:2"});
    EXPECT_EQ(second.detached, 1);
    x->RemoveEventListener("ping", &second);  // not registered any more: nothing
    EXPECT_EQ(second.detached, 1);
    x->RemoveEventListener("ping", &first, true);  // wrong phase: nothing
    EXPECT_EQ(first.detached, 0);
    document->RemoveReference();
    context->UnloadAllDocuments();
    // first was still registered on x when the document was unloaded, and the unload calls its
    // OnDetach. That is why a listener on the stack must still exist at this point.
    EXPECT_EQ(first.detached, 1);
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Events, DefaultActionsAndParameters)
{
    std::vector<std::string> journal;
    class Instancer : public ElementInstancer
    {
    public:
        Element* MakeElement(const String& tag) override
        {
            JournalElement* element = new JournalElement(tag);
            // Inside the class, journal means the instancer's own member, which hides the vector
            // of the same name in the test. A local class cannot use the automatic variables of
            // the function around it, so the pointer is handed over after construction.
            element->journal = journal;
            return element;
        }
        // Elements come from new in MakeElement, so the matching delete belongs here with the same
        // instancer.
        void FreeElement(Element* element) override { delete element; }
        void FreeInstancer() override { delete this; }
        std::vector<std::string>* journal = nullptr;
    };
    Instancer* instancer = new Instancer();
    instancer->journal = &journal;
    Factory::RegisterElementInstancer("j", instancer);
    instancer->RemoveReference();
    ElementDocument* document = Load("<body id='doc'><j id='outer'><j id='inner' autofocus/></j></body>");
    ASSERT_NE(document, nullptr);
    // Drops whatever default actions were journalled while the document loaded and was shown, so
    // that the comparison below sees the key press alone.
    journal.clear();
    RecordingListener listener(&journal, "l");
    int key = 0;
    // The two defaults tell failures apart: key stays 0 if the listener did not run and becomes -1
    // if the event carried no key_identifier.
    listener.onEvent = [&](Event& event) { key = event.GetParameter<int>("key_identifier", -1); };
    document->AddEventListener("keydown", &listener);
    // Keys are sent to the focused element, so the order expected below holds only if inner has
    // the focus.
    EXPECT_EQ(context->GetFocusElement(), document->GetElementById("inner"));
    context->ProcessKeyDown(93, 0);
    // Each element's default action runs as the event reaches it, not after the whole dispatch:
    // inner, then outer, and only then the document's listener. The capture pass adds no default
    // entries, and the body has none because it is not a JournalElement.
    const std::vector<std::string> expected = {"default:keydown@inner", "default:keydown@outer", "l:keydown@doc:4"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(key, 93);
    document->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Events, EventAttributesGetListenersFromTheInstancer)
{
    std::vector<std::string> values;
    std::vector<std::string> journal;
    class SelfDeleting : public EventListener
    {
    public:
        // In journal(journal) the outer name is the member and the inner one the parameter. The
        // text is taken by value and moved into place.
        SelfDeleting(std::vector<std::string>* journal, std::string text) : journal(journal), text(std::move(text)) {}
        void ProcessEvent(Event& event) override { journal->push_back(text + " on " + event.GetType().CString()); }
        // Detaching is the end of this object's life, so nothing may touch the listener after this
        // call. It also means that it must be created with new and be registered only once.
        void OnDetach(Element*) override { delete this; }
        std::vector<std::string>* journal;
        std::string text;
    };
    class Instancer : public EventListenerInstancer
    {
    public:
        // Receives the attribute's text as written. The instancer keeps no pointer to what it
        // returns; the listener frees itself when it is detached.
        EventListener* MakeEventListener(const String& value) override
        {
            values->push_back(value.CString());
            return new SelfDeleting(journal, value.CString());
        }
        void FreeInstancer() override { delete this; }
        std::vector<std::string>* values = nullptr;
        std::vector<std::string>* journal = nullptr;
    };
    Instancer* instancer = new Instancer();
    // Both pointers must be set before the document is loaded, because MakeEventListener uses them
    // without a null check.
    instancer->values = &values;
    instancer->journal = &journal;
    Factory::RegisterEventListenerInstancer(instancer);
    instancer->RemoveReference();

    ElementDocument* document =
        Load("<body onload='start'><button id='b' onclick='goto options' onmouseover='hint'/></body>");
    ASSERT_NE(document, nullptr);
    // One listener is made for each event attribute, in document order: the body's first, then the
    // button's two in the order they are written.
    EXPECT_EQ(values, (std::vector<std::string>{"start", "goto options", "hint"}));
    // The load event has already been sent by the time Load returns. The other two listeners
    // exist, but making them did not run them.
    EXPECT_EQ(journal, std::vector<std::string>{"start on load"});
    document->GetElementById("b")->Click();
    EXPECT_EQ(journal.back(), "goto options on click");
    document->Close();
    document->RemoveReference();  // every listener deleted itself in OnDetach
}
