// Contexts and documents: loading, "load" and "unload", closing at any time, the order of
// documents, teardown, and the refusal of malformed and hostile documents.
#include "pelvar/core/tests/TestHost.h"

#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/EventListenerInstancer.h"
#include "pelvar/core/Factory.h"

#include "core/StreamMemory.h"

using namespace Pelvar::Testing;

namespace
{

// Drives documents through a context and checks what is left afterwards: reference counts, attach
// and detach counts, the journal of heard events and the log. Tests load small mark-up through the
// fixture's context, act on it by input, Update, Render or Close, and then compare. HookElement,
// registered for the tag "hook" where it is needed, lets test code run in the middle of an update
// or a render. A load hands the caller a reference, which keeps a closed document readable until
// the test releases it. Listeners and journals are locals, so the documents that use them have to
// go before the test body ends.
class Contexts : public PelvarTest
{
};

// An element that counts its hooks and can run code from them.
class HookElement : public Element
{
public:
    explicit HookElement(const String& tag) : Element(tag) { ++alive; }
    ~HookElement() override { --alive; }
    void OnUpdate() override
    {
        ++updates;
        if (onUpdate) {
            onUpdate(this);
        }
    }
    void OnRender() override
    {
        if (onRender) {
            onRender(this);
        }
    }
    void OnChildAdd(Element* child) override
    {
        // An element also gets this call with itself as the child, when it is added. Only that
        // call sets the flag, so children added below it leave the result alone.
        if (child == this) {
            joinedWithDocument = GetOwnerDocument() != nullptr;
        }
    }
    static int alive;
    int updates = 0;
    bool joinedWithDocument = false;
    std::function<void(HookElement*)> onUpdate;
    std::function<void(HookElement*)> onRender;
};
// The count is shared by all tests in the process, so a test that compares it sets it to 0 before
// loading its document.
int HookElement::alive = 0;

}

TEST_F(Contexts, UsageExample)
{
    files.Add("data/menu.pml",
              "<pml><head><title>Menu</title><link href='menu.pss'/></head>"
              "<body id='main_menu'><button id='play'>Play</button></body></pml>");
    // The document links 'menu.pss' but the file is stored as "data/menu.pss", so the 40 pixels
    // checked below also prove that links are resolved against the document's folder.
    files.Add("data/menu.pss", "button { height: 40px; }");
    ElementDocument* document = context->LoadDocument("data/menu.pml");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetReferenceCount(), 2);  // the caller's and the context's
    EXPECT_EQ(document->GetTitle(), "Menu");
    // The id of the body serves as the name of the document; an empty name finds nothing.
    EXPECT_EQ(context->GetDocument("main_menu"), document);
    EXPECT_EQ(context->GetDocument(""), nullptr);
    document->Show(ElementDocument::FOCUS);
    context->Update();
    // Sizes are read after Update, once the rule from the linked sheet has been laid out.
    EXPECT_EQ(document->GetElementById("play")->GetClientHeight(), 40.0f);
    EXPECT_TRUE(context->Render());
    EXPECT_FALSE(render.draws.empty());
    document->Close();
    EXPECT_EQ(context->GetDocument("main_menu"), nullptr);
    // Close has already taken the document out of the context, yet the pointer stays valid up to
    // here because of the caller's own reference.
    document->RemoveReference();
    EXPECT_EQ(files.OpenCount(), 0u);
}

TEST_F(Contexts, LibraryAndContextLifetime)
{
    EXPECT_EQ(GetContext(0), context);
    EXPECT_EQ(GetContext("main"), context);
    EXPECT_EQ(GetNumContexts(), 1);
    // Names are unique: the second request gives null and a log line, and the count of contexts
    // stays at 1.
    EXPECT_EQ(CreateContext("main", Vector2i(10, 10)), nullptr);
    EXPECT_TRUE(system.Logged("a context named 'main' exists already"));
    Context* second = CreateContext("second", Vector2i(10, 10));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetContext(1), second);
    // The creator's reference is the one that keeps a context listed, so dropping it removes
    // "second" from lookups by name and from the count.
    second->RemoveReference();
    EXPECT_EQ(GetNumContexts(), 1);
    EXPECT_EQ(GetContext("second"), nullptr);
    EXPECT_EQ(context->GetDimensions(), Vector2i(1024, 768));
}

TEST_F(Contexts, InitialiseTwiceIsRefused)
{
    EXPECT_FALSE(Initialise(""));
    EXPECT_TRUE(system.Logged("Pelvar is already initialised: Shutdown must come first."));
    EXPECT_TRUE(IsInitialised());  // the running library and its contexts are untouched
    EXPECT_EQ(GetContext("main"), context);
}

TEST_F(Contexts, LoadAndUnloadAreSynchronous)
{
    std::vector<std::string> journal;
    RecordingListener listener(&journal, "doc");
    class LoadInstancer : public EventListenerInstancer
    {
    public:
        explicit LoadInstancer(EventListener* listener) : listener(listener) {}
        // The attribute's text is ignored and the same listener is handed out each time. onload
        // and onunload therefore attach it twice, which is where the 2 in the attach and detach
        // counts comes from.
        EventListener* MakeEventListener(const String&) override { return listener; }
        void FreeInstancer() override { delete this; }
        EventListener* listener;
    };
    LoadInstancer* instancer = new LoadInstancer(&listener);
    Factory::RegisterEventListenerInstancer(instancer);
    // The factory holds its own reference after registration, so the test gives up the one from
    // new; FreeInstancer deletes the object when the last one goes.
    instancer->RemoveReference();

    ElementDocument* document = Load("<body id='d' onload='x' onunload='y'><div id='child'/></body>");
    ASSERT_NE(document, nullptr);
    // "load" went out inside LoadDocument, before any update.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], "doc:load@d:2");
    // Set only after the load, so the lambda does not run for "load" and can use the document
    // pointer that Load returned.
    listener.onEvent = [&](Event& event) {
        if (event == "unload") {
            // The tree is whole while "unload" is heard.
            EXPECT_NE(document->GetElementById("child"), nullptr);
        }
    };
    document->Close();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1], "doc:unload@d:2");
    document->Close();  // closing twice is harmless
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_EQ(listener.attached, 2);
    document->RemoveReference();
    EXPECT_EQ(listener.detached, 2);
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Contexts, ClosingInsideADispatchFreesAfterIt)
{
    HookElement::alive = 0;
    ElementInstancer* instancer = new ElementInstancerGeneric<HookElement>();
    Factory::RegisterElementInstancer("hook", instancer);
    instancer->RemoveReference();

    ElementDocument* document = Load("<body id='d'><hook id='h'/><button id='b'/></body>");
    ASSERT_NE(document, nullptr);
    HookElement* hook = static_cast<HookElement*>(document->GetElementById("h"));
    EXPECT_TRUE(hook->joinedWithDocument);
    // From here the pointer is borrowed from the context. It may be used up to the click, which
    // closes the document; afterwards document, hook and button are gone and only the static count
    // may be read.
    document->RemoveReference();  // only the context holds it now
    ASSERT_EQ(HookElement::alive, 1);

    std::vector<std::string> journal;
    RecordingListener listener(&journal, "click");
    bool aliveDuringDispatch = false;
    listener.onEvent = [&](Event& event) {
        event.GetTargetElement()->GetOwnerDocument()->Close();
        // Read after Close but still inside the dispatch: a count of 1 shows that closing took the
        // document out of the context without destroying its elements under the running event.
        aliveDuringDispatch = HookElement::alive == 1;
        EXPECT_EQ(context->GetDocument("d"), nullptr);
    };
    Element* button = document->GetElementById("b");
    button->AddEventListener("click", &listener);
    button->Click();
    EXPECT_TRUE(aliveDuringDispatch);
    EXPECT_EQ(HookElement::alive, 0);  // freed once the dispatch was over
    EXPECT_EQ(listener.detached, 1);
    context->UnloadAllDocuments();  // before the listeners above go
}

// A document closed from inside any entry point of the context is freed when the call
// returns, however it returns (some leave early: an event stopped, nothing to act on), and
// one closed from outside every call afterwards is freed at once.
TEST_F(Contexts, EntryPointsFreeWhatClosedInThemHoweverTheyReturn)
{
    ElementInstancer* instancer = new ElementInstancerGeneric<HookElement>();
    Factory::RegisterElementInstancer("hook", instancer);
    instancer->RemoveReference();

    struct Case
    {
        const char* name;
        const char* event;  // heard on the document, which it closes; "" for the hooks
        bool stop;          // the listener stops the event
        std::function<bool(Context*)> call;
        // What the call has to return: false in the rows where the listener stops the event, true
        // in all others.
        bool result;
    };
    const Case cases[] = {
        {"key down", "keydown", false, [](Context* c) { return c->ProcessKeyDown(10, 0); }, true},
        {"key down, stopped", "keydown", true, [](Context* c) { return c->ProcessKeyDown(10, 0); }, false},
        {"Tab, closing before focus moves", "keydown", false, [](Context* c) { return c->ProcessKeyDown(Pelvar::Core::KEY_TAB, 0); }, true},
        {"key up", "keyup", false, [](Context* c) { return c->ProcessKeyUp(10, 0); }, true},
        {"text input", "textinput", true, [](Context* c) { return c->ProcessTextInput('a'); }, false},
        {"mouse move", "mousemove", false, [](Context* c) { return c->ProcessMouseMove(5, 5, 0); }, true},
        {"button down, stopped", "mousedown", true, [](Context* c) { return c->ProcessMouseButtonDown(0, 0); }, false},
        {"button up, a click", "click", false,
         [](Context* c) {
             // A click needs a press and a release. The result of the press is dropped, and the
             // row checks the release, during which the "click" listener closes the document.
             c->ProcessMouseButtonDown(0, 0);
             return c->ProcessMouseButtonUp(0, 0);
         },
         true},
        {"wheel, stopped", "mousescroll", true, [](Context* c) { return c->ProcessMouseWheel(1, 0); }, false},
        {"update", "", false, [](Context* c) { return c->Update(); }, true},
        {"render", "", false, [](Context* c) { return c->Render(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the load, so that the comparison after the call shows that neither the
        // closed document nor the finished call still holds the context.
        int contextReferences = context->GetReferenceCount();
        ElementDocument* document = Load("<body><hook id='h' style='height: 100px'/></body>");
        ASSERT_NE(document, nullptr);
        // The button and wheel calls carry no position, so the pointer is placed over the document
        // first. This comes before the listener is attached; otherwise the "mousemove" row would
        // close its document here instead of in the call under test.
        context->ProcessMouseMove(5, 5, 0);
        std::vector<std::string> journal;
        RecordingListener listener(&journal, "closer");
        listener.onEvent = [&](Event& event) {
            if (c.stop) {
                event.StopPropagation();
            }
            document->Close();
        };
        HookElement* hook = static_cast<HookElement*>(document->GetElementById("h"));
        auto closeFromHook = [&](HookElement*) { document->Close(); };
        if (*c.event != '\0') {
            document->AddEventListener(c.event, &listener);
        } else {
            // Both hooks get the closer because the update and render rows share this set-up;
            // whichever runs first closes the document.
            hook->onUpdate = closeFromHook;
            hook->onRender = closeFromHook;
        }

        EXPECT_EQ(c.call(context), c.result);
        EXPECT_TRUE(document->IsClosed());
        // The one reference left is the test's own, which also makes it possible to query the
        // document after it was closed.
        EXPECT_EQ(document->GetReferenceCount(), 1) << "the context let go of it on return";
        EXPECT_EQ(context->GetReferenceCount(), contextReferences);

        // A second document, closed with no call running, shows that the call above ended its
        // deferral: a leftover state would keep the context's reference and give 2.
        ElementDocument* later = Load("<body/>");
        ASSERT_NE(later, nullptr);
        later->Close();
        EXPECT_EQ(later->GetReferenceCount(), 1) << "closed outside every call: let go of at once";
        later->RemoveReference();
        document->RemoveReference();  // the listener heard its detach with the document
    }
}

TEST_F(Contexts, UpdateSurvivesTreeChanges)
{
    ElementInstancer* instancer = new ElementInstancerGeneric<HookElement>();
    Factory::RegisterElementInstancer("hook", instancer);
    instancer->RemoveReference();

    ElementDocument* document = Load("<body><hook id='a'/><div id='guide'><hook id='b'/></div><hook id='c'/></body>");
    ASSERT_NE(document, nullptr);
    HookElement* a = static_cast<HookElement*>(document->GetElementById("a"));
    HookElement* c = static_cast<HookElement*>(document->GetElementById("c"));
    // The first element rewrites its sibling's content and removes the last one.
    a->onUpdate = [&](HookElement* self) {
        self->GetElementById("guide")->SetInnerPML("<strong>tip</strong><hook id='new'/>");
        // The lambda runs again in the second Update, when "c" has already been removed, so the
        // lookup may give null. It also shows that GetElementById searches the whole document and
        // not just the children of self.
        if (Element* last = self->GetElementById("c")) {
            last->GetParentNode()->RemoveChild(last);
        }
    };
    // RemoveChild may drop the last reference to the element, so the test takes one to be able to
    // read the counter after the update.
    c->AddReference();
    context->Update();
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(c->updates, 0);  // removed before its turn
    Element* fresh = document->GetElementById("new");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(static_cast<HookElement*>(fresh)->updates, 0);  // joined during the update
    c->RemoveReference();
    // The second pass runs the lambda once more, which replaces "new" again; the pointer in fresh
    // must not be used after this.
    context->Update();
    EXPECT_EQ(a->updates, 2);

    // Closing the document from an update is safe too.
    a->onUpdate = [&](HookElement* self) { self->GetOwnerDocument()->Close(); };
    context->Update();
    EXPECT_EQ(context->GetNumDocuments(), 0);
    document->RemoveReference();
}

TEST_F(Contexts, UpdateFollowsElementsJoiningAndLeavingBetweenUpdates)
{
    ElementInstancer* instancer = new ElementInstancerGeneric<HookElement>();
    Factory::RegisterElementInstancer("hook", instancer);
    instancer->RemoveReference();

    ElementDocument* document = Load("<body><div id='holder'/></body>");
    ASSERT_NE(document, nullptr);
    context->Update();
    Element* holder = document->GetElementById("holder");
    // CreateElement gives the caller a reference, and AppendChild takes another for the tree. The
    // element can thus leave and rejoin as the same object, with its counter going on from 1 to 2.
    HookElement* hook = static_cast<HookElement*>(document->CreateElement("hook"));
    holder->AppendChild(hook);
    context->Update();
    EXPECT_EQ(hook->updates, 1);
    holder->RemoveChild(hook);  // the caller's reference keeps it
    // An update while the element is out of the tree must not reach it, so the counter stays at 1.
    context->Update();
    EXPECT_EQ(hook->updates, 1);
    holder->AppendChild(hook);
    context->Update();
    EXPECT_EQ(hook->updates, 2);
    hook->RemoveReference();
    document->RemoveReference();
}

TEST_F(Contexts, TeardownDetachesEveryListenerBeforeFreeingAnElement)
{
    HookElement::alive = 0;
    ElementInstancer* instancer = new ElementInstancerGeneric<HookElement>();
    Factory::RegisterElementInstancer("hook", instancer);
    instancer->RemoveReference();

    std::vector<std::string> journal;
    // Starts at -1 so that a detach that never came can be told from one that came after the
    // elements were freed, which would give 0.
    int aliveAtDetach = -1;
    class Detacher : public RecordingListener
    {
    public:
        using RecordingListener::RecordingListener;
        void OnDetach(Element* element) override
        {
            RecordingListener::OnDetach(element);
            *seen = HookElement::alive;
        }
        // OnDetach writes through this pointer without a check, so it has to be set before the
        // listener is attached to anything that may go.
        int* seen = nullptr;
    };
    Detacher listener(&journal, "d");
    listener.seen = &aliveAtDetach;
    ElementDocument* document = Load("<body><hook/><hook id='h'/></body>");
    ASSERT_NE(document, nullptr);
    document->AddEventListener("load", &listener);
    // Attached once to the document and once to an element inside it, so the order is tested
    // across the whole tree. Each detach overwrites the recorded count, and as the count can only
    // fall during teardown, a final 2 means that both detaches saw 2.
    document->GetElementById("h")->AddEventListener("keydown", &listener);
    document->Close();
    // Drops the last reference after Close let go of the context's, so the teardown is complete
    // when the counts are compared.
    document->RemoveReference();
    EXPECT_EQ(listener.detached, 2);
    EXPECT_EQ(aliveAtDetach, 2);  // both elements still existed
    EXPECT_EQ(HookElement::alive, 0);
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Contexts, DocumentsAreOrderedByZIndexThenShowOrder)
{
    // The z-index of -1 puts it below the other two, which set none and are ordered between
    // themselves by when they were shown.
    ElementDocument* background = Load("<body id='bg' style='z-index: -1'/>", ElementDocument::NONE);
    ElementDocument* menu = Load("<body id='menu'/>");
    ElementDocument* popup = Load("<body id='popup'/>");
    ASSERT_TRUE(background && menu && popup);
    context->Render();
    EXPECT_EQ(context->GetDocument(0), background);
    EXPECT_EQ(context->GetDocument(1), menu);
    EXPECT_EQ(context->GetDocument(2), popup);
    // Showing a document again moves it above those of equal z-index: menu and popup swap places 1
    // and 2, while the background stays at 0.
    menu->Show(ElementDocument::FOCUS);  // raised
    context->Render();
    EXPECT_EQ(context->GetDocument(1), popup);
    EXPECT_EQ(context->GetDocument(2), menu);
    background->Show(ElementDocument::FOCUS);  // still below: its z-index says so
    context->Render();
    EXPECT_EQ(context->GetDocument(0), background);
    for (ElementDocument* document : {background, menu, popup}) {
        document->RemoveReference();
    }
}

TEST_F(Contexts, NestedLoadsAndInnerMarkupFromListeners)
{
    files.Add("data/options.pml", "<body id='options'><button id='back'/></body>");
    ElementDocument* menu = Load("<body id='menu'><button id='go'/><div id='message'/></body>");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> journal;
    RecordingListener listener(&journal, "go");
    listener.onEvent = [&](Event& event) {
        ElementDocument* options = context->LoadDocument("data/options.pml");
        // A failed assertion returns from this lambda only, not from the test, so the checks after
        // the click still run.
        ASSERT_NE(options, nullptr);
        options->Show(ElementDocument::FOCUS);
        // The context's reference keeps the new document open after the caller's is gone, so it
        // can be found by name after the click.
        options->RemoveReference();
        event.GetTargetElement()->GetElementById("message")->SetInnerPML("It's <strong>\"done\"</strong>");
        // Comes last because the lines before it still work on the document being closed, in the
        // middle of its own click.
        event.GetTargetElement()->GetOwnerDocument()->Close();
    };
    menu->GetElementById("go")->AddEventListener("click", &listener);
    menu->GetElementById("go")->Click();
    EXPECT_NE(context->GetDocument("options"), nullptr);
    EXPECT_EQ(context->GetDocument("menu"), nullptr);
    // With the menu closed, the focus belongs to the document shown with FOCUS from inside the
    // listener.
    EXPECT_EQ(context->GetFocusElement(), context->GetDocument("options"));
    String inner;
    // The menu is closed but still held by the test, so the text written by the listener can be
    // read back.
    menu->GetElementById("message")->GetInnerPML(inner);
    // Inner mark-up is written out again and not echoed: the double quotes return as &quot;, while
    // the apostrophe and the <strong> element come back as they were.
    EXPECT_EQ(inner, "It's <strong>&quot;done&quot;</strong>");
    menu->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Contexts, MalformedAndHostileDocumentsGiveNull)
{
    struct Case
    {
        const char* name;
        std::string pml;
        const char* logged;
    };
    std::string deep = "<body>";
    // The elements are left open as well, so the message about depth, and not the one about an
    // unclosed element, shows that parsing stopped at the limit of 64 before it reached the end of
    // the text.
    for (int i = 0; i < 5000; ++i) {
        deep += "<div>";
    }
    const Case cases[] = {
        {"unterminated tag", "<body><div", "unterminated tag <div"},
        {"unclosed element", "<body><div>", "element not closed: <div>"},
        {"no body", "<pml><head/></pml>", "no <body>"},
        {"deep nesting", deep, "nested deeper than 64"},
        {"huge attribute", "<body title='" + std::string(100000, 'x') + "'/>", "attribute value longer than"},
        {"too large", "<body>" + std::string(2 * 1024 * 1024, 'x') + "</body>", "larger than the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log so that a message from an earlier row, above all the common "not loaded",
        // cannot satisfy this one.
        system.lines.clear();
        EXPECT_EQ(context->LoadDocumentFromMemory(String(c.pml.c_str())), nullptr);
        EXPECT_TRUE(system.Logged(c.logged));
        EXPECT_TRUE(system.Logged("not loaded"));
        EXPECT_EQ(context->GetNumDocuments(), 0);
    }
    EXPECT_EQ(context->LoadDocument("data/missing.pml"), nullptr);
    EXPECT_TRUE(system.Logged("cannot open document 'data/missing.pml'"));

    // A broken style sheet costs its rules, not the document.
    ElementDocument* document = Load("<pml><head><style>p { color: red</style></head><body/></pml>");
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(system.Logged("style sheet in <style> ignored"));
    document->RemoveReference();
}

TEST_F(Contexts, UntrustedDocumentsMakeNoListeners)
{
    int made = 0;
    class CountingInstancer : public EventListenerInstancer
    {
    public:
        explicit CountingInstancer(int* made) : made(made) {}
        EventListener* MakeEventListener(const String&) override
        {
            ++*made;
            // No listener is needed: the test counts how often one is asked for, and null leaves
            // the document nothing to detach later.
            return nullptr;
        }
        void FreeInstancer() override { delete this; }
        int* made;
    };
    CountingInstancer* instancer = new CountingInstancer(&made);
    Factory::RegisterEventListenerInstancer(instancer);
    instancer->RemoveReference();
    files.Add("secret.pss", "body { width: 10px; }");

    const char* pml =
        "<pml><head><link href='/etc/passwd'/><link href='../secret.pss'/><link href='http://x/y.pss'/></head>"
        "<body onload='exit'><button onclick='submitscores'/></body></pml>";
    ElementDocument* trusted = context->LoadDocumentFromMemory(pml);
    ASSERT_NE(trusted, nullptr);
    // One request for onload on the body and one for onclick on the button. This first load shows
    // that the mark-up does ask for listeners, without which the 0 below would prove nothing.
    EXPECT_EQ(made, 2);
    trusted->Close();
    trusted->RemoveReference();

    // Both the count and the log start afresh, as the second load uses the same text and differs
    // only in its flag.
    made = 0;
    system.lines.clear();
    ElementDocument* untrusted = context->LoadDocumentFromMemory(pml, Context::LOAD_NO_EVENT_ATTRIBUTES);
    ASSERT_NE(untrusted, nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(system.Logged("untrusted document may not link '/etc/passwd'"));
    EXPECT_TRUE(system.Logged("untrusted document may not link '../secret.pss'"));
    EXPECT_TRUE(system.Logged("untrusted document may not link 'http://x/y.pss'"));
    // Mark-up written into it later stays without listeners as well.
    untrusted->SetInnerPML("<button onclick='exit'/>");
    EXPECT_EQ(made, 0);
    untrusted->RemoveReference();
}

TEST_F(Contexts, DocumentsFromStreams)
{
    // The score table arrives as a stream: loaded without event attributes, it shows.
    std::string reply = "<body id='popup'><div id='score_table' style='overflow: clip'>Ada 12</div></body>";
    KIV::Core::StreamMemory* stream =
        new KIV::Core::StreamMemory(reinterpret_cast<const unsigned char*>(reply.data()), static_cast<unsigned>(reply.size()));
    ElementDocument* document = context->LoadDocument(stream, Context::LOAD_NO_EVENT_ATTRIBUTES);
    // Released before the document is examined, so the document must not depend on the stream once
    // it is loaded.
    stream->RemoveReference();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(context->GetDocument("popup"), document);
    EXPECT_NE(document->GetElementById("score_table"), nullptr);
    document->RemoveReference();

    // The tags add 13 bytes to the 1048586 of text, which makes 1048599, or 23 more than the limit
    // named in the message.
    std::string huge = "<body>" + std::string(1024 * 1024 + 10, 'x') + "</body>";
    stream = new KIV::Core::StreamMemory(reinterpret_cast<const unsigned char*>(huge.data()), static_cast<unsigned>(huge.size()));
    EXPECT_EQ(context->LoadDocument(stream), nullptr);
    EXPECT_TRUE(system.Logged("document stream is larger than 1048576 bytes"));
    stream->RemoveReference();
    // The cast selects the overload that takes a stream; a null one is refused with a log line.
    EXPECT_EQ(context->LoadDocument(static_cast<KIV::Core::Stream*>(nullptr)), nullptr);
    EXPECT_TRUE(system.Logged("no stream to load a document from"));
}
