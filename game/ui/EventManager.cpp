// Menu documents and their commands.
#include "game/ui/EventManager.h"

#include "game/Application.h"
#include "game/score/ScoreServer.h"
#include "game/score/ScoreStatistics.h"
#include "game/ui/ScoreTable.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "core/StringUtilities.h"
#include "network/StreamHTTP.h"
#include "pelvar/controls/ElementFormControlInput.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/KeyCodes.h"
#include "system/OSLayer.h"

#include <vector>

using KIV::Core::String;
using Pelvar::Core::Context;
using Pelvar::Core::ElementDocument;

// Registered by address on many documents and never allocated, so unlike Event it must not delete
// itself on detach.
EventManager EventManager::instance;

namespace
{

Context* FirstContext()
{
    return Pelvar::Core::GetContext(0);
}

Context* MainContext()
{
    // Message boxes and pop-ups use the context named "main", while menus use index 0; both are
    // the same context only if "main" sits at index 0.
    return Pelvar::Core::GetContext(String("main"));
}

}

// Spelled-out ASCII ranges keep the test independent of the locale. "bg_game" passes, "../x" fails
// at its first character, and an empty name is refused because it would give "data/.pml".
bool EventManager::IsPlainDocumentName(const String& name)
{
    if (name.Empty()) {
        return false;
    }
    for (unsigned i = 0; i < name.Length(); ++i) {
        const char c = name.CString()[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

int EventManager::ReadKeyIdentifier(const Pelvar::Core::Event& event)
{
    // The default 0 matches neither menu key, so an event without the parameter moves nothing.
    return event.GetParameter<int>(String("key_identifier"), 0);
}

bool EventManager::LoadDocument(const String& name, bool listening)
{
    // Document names arrive in command texts: a "/" or ".." would reach outside "data/".
    if (!IsPlainDocumentName(name)) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning,
                                "Refused to load the document \"%s\": a document name holds only letters, digits and \"_\".",
                                name.CString());
        return false;
    }
    Context* context = FirstContext();
    if (!context) {
        return false;
    }
    // Adopting takes over the reference LoadDocument returns, so it is released on every way out
    // of this function.
    KIV::Core::Reference<ElementDocument> document =
        KIV::Core::AdoptReference(context->LoadDocument("data/" + name + ".pml"));
    if (!document) {
        return false;
    }
    // Show comes before FocusFirstControl, which acts only if Show has left the focus on the
    // document itself.
    document->Show(listening ? ElementDocument::FOCUS : ElementDocument::NONE);
    if (listening) {
        document->AddEventListener(String("keydown"), &instance, false);
        FocusFirstControl(document.Get());
    }
    return true;
}

void EventManager::FocusFirstControl(ElementDocument* document)
{
    // Show focuses an "autofocus" element when there is one (the name field), else the
    // document itself, from where the first Down would only reach the first button. A menu
    // answers Enter as soon as it shows instead: the first control in Tab order is the one
    // Down would have reached, so Down goes on to the second and Up wraps to the last, just
    // as Tab does.
    Context* context = document->GetContext();
    if (!context || context->GetFocusElement() != document) {
        return;
    }
    document->UpdateLayout();  // visibility comes from the computed style
    // A depth-first walk with its own stack. If the document holds A and B, and A holds A1, the
    // visits run document, A, A1, B. Without a usable control the stack runs empty and the focus
    // stays on the document.
    std::vector<Pelvar::Core::Element*> pending{document};
    while (!pending.empty()) {
        Pelvar::Core::Element* element = pending.back();
        pending.pop_back();
        if (element != document && element->IsTabStop() && element->IsVisible()) {
            element->Focus();
            return;
        }
        // Children go on last to first because the stack pops from the back; pushing them forwards
        // would find the last control first.
        for (int i = element->GetNumChildren() - 1; i >= 0; --i) {
            pending.push_back(element->GetChild(i));
        }
    }
}

void EventManager::ClosePopup()
{
    Context* context = MainContext();
    if (!context) {
        return;
    }
    // Every one: a failed submission opens its box on top of another (it does not close the
    // one before it), and closing only the first would leave the other on screen for good.
    while (ElementDocument* popup = context->GetDocument(String("popup"))) {
        // The loop ends only because Close takes the document out of the context's lookup by id;
        // otherwise the same pop-up would be found again forever.
        popup->Close();
    }
}

void EventManager::ShowMessage(const String& text, bool closable)
{
    // Earlier boxes go before the load, so if message.pml fails to load no pop-up remains and the
    // text is found only in the log.
    ClosePopup();
    Context* context = MainContext();
    if (!context) {
        return;
    }
    KIV::Core::Reference<ElementDocument> document =
        KIV::Core::AdoptReference(context->LoadDocument(String("data/message.pml")));
    if (!document) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Error, "Cannot show the message \"%s\": data/message.pml did not load.",
                                text.CString());
        return;
    }
    if (Pelvar::Core::Element* message = document->GetElementById(String("message"))) {
        // The text is parsed as mark-up, so a caller passing anything but fixed text must escape
        // it first.
        message->SetInnerPML(text);
    }
    if (!closable) {
        // Without its button the box stays until code closes it, as OnScoresFetched does with the
        // "Contacting server ..." box through ClosePopup.
        Pelvar::Core::Element* button = document->GetElementById(String("button"));
        if (button && button->GetParentNode()) {
            button->GetParentNode()->RemoveChild(button);
        }
    }
    document->Show(ElementDocument::FOCUS);
}

void EventManager::CloseDocument(ElementDocument* document)
{
    // The event name, listener and phase flag must stay the same as in LoadDocument's
    // AddEventListener call, or the registration is not matched.
    document->RemoveEventListener(String("keydown"), &instance, false);
    document->Close();
}

// What a command works on: the first context, the document of the event's target and the
// command's one argument (empty when none was given).
struct EventManager::CommandCall
{
    // One CommandCall serves a whole command list: the context and event document are set once,
    // the argument fields anew for each command.
    Context* context = nullptr;
    ElementDocument* eventDocument = nullptr;
    bool hasArgument = false;
    String argument;
};

struct EventManager::Command
{
    const char* word;
    // A plain function pointer, so the lambdas can capture nothing and must get all they work on
    // from the call.
    void (*run)(const CommandCall& call);
};

// To add a command, add an entry: ProcessCommands walks the whole array. As initialisers of a
// static member, the lambdas may call the class's private functions.
const EventManager::Command EventManager::COMMANDS[] = {
    {"goto",
     [](const CommandCall& call) {
         if (call.hasArgument) {
             ClosePopup();
             // The new document is loaded before the old one closes, so a name that fails to load
             // leaves the player in the current menu. Pop-ups are gone by then either way.
             if (LoadDocument(call.argument, true) && call.eventDocument) {
                 CloseDocument(call.eventDocument);
             }
         }
     }},
    {"load",
     [](const CommandCall& call) {
         if (call.hasArgument) {
             // Unlike "goto", this leaves the event's document open beside the new one.
             LoadDocument(call.argument, true);
         }
     }},
    {"close",
     [](const CommandCall& call) {
         ElementDocument* document = call.eventDocument;
         if (call.hasArgument) {
             // The argument is a document id, not a file name. If no such document is open nothing
             // closes; there is no falling back to the event's document.
             document = call.context ? call.context->GetDocument(call.argument) : nullptr;
         }
         if (document) {
             CloseDocument(document);
         }
     }},
    {"exit", [](const CommandCall&) { KIV::System::OSLayer::RequestExit(); }},
    {"pause", [](const CommandCall&) { Application::SetPaused(true); }},
    {"unpause", [](const CommandCall&) { Application::SetPaused(false); }},
    {"bg_show",
     [](const CommandCall& call) {
         // Menus can repeat "bg_show" without stacking backdrops. The check works only while the
         // document's own id is "bg_game", the same as its file name.
         if (call.context && !call.context->GetDocument(String("bg_game"))) {
             LoadDocument(String("bg_game"), false);
         }
     }},
    {"bg_hide",
     [](const CommandCall& call) {
         if (ElementDocument* backdrop = call.context ? call.context->GetDocument(String("bg_game")) : nullptr) {
             // Closed directly, since "bg_show" opened it with listening off and there is no
             // keydown registration to remove.
             backdrop->Close();
         }
     }},
    {"fetchscores",
     [](const CommandCall& call) {
         if (call.eventDocument) {
             CloseDocument(call.eventDocument);
         }
         // The waiting box opens after the request starts, which counts on OnScoresFetched running
         // later: a message shown from inside FetchScores would be replaced by this box.
         if (ScoreServer::FetchScores(&OnScoresFetched)) {
             ShowMessage(String("Contacting server ..."), false);
         } else {
             ShowMessage(String("Unable to contact server."), true);
         }
     }},
    {"submitscores",
     [](const CommandCall& call) {
         // The event's document closes only once the submission has started; if it cannot start,
         // the document stays open.
         if (ScoreServer::SubmitScore(&OnScoresSubmitted) && call.eventDocument) {
             CloseDocument(call.eventDocument);
         }
     }},
    {"click",
     [](const CommandCall& call) {
         if (Pelvar::Core::Element* element = FindArgumentElement(call)) {
             // The click can start another command list through that element's handler.
             // ProcessCommands keeps its state in locals, so this list then goes on undisturbed.
             element->Click();
         }
     }},
    {"savename",
     [](const CommandCall& call) {
         // The cast gives null both for a missing element and for one that is not an input, so in
         // either case no name is set or saved.
         auto* input = dynamic_cast<Pelvar::Controls::ElementFormControlInput*>(FindArgumentElement(call));
         if (input && input->IsTextField()) {
             ScoreStatistics::SetPlayerName(input->GetValue());
             Application::SaveProfile();
         }
     }},
};

Pelvar::Core::Element* EventManager::FindArgumentElement(const CommandCall& call)
{
    return (call.hasArgument && call.eventDocument) ? call.eventDocument->GetElementById(call.argument) : nullptr;
}

void EventManager::ProcessCommands(Pelvar::Core::Event& event, const String& text)
{
    Pelvar::Core::Element* target = event.GetTargetElement();
    CommandCall call;
    call.context = FirstContext();
    // An event without a target leaves this null; commands that need no document, such as "exit",
    // still run.
    call.eventDocument = target ? target->GetOwnerDocument() : nullptr;

    std::vector<String> commands;
    KIV::Core::StringUtilities::ExpandString(commands, text, ';');
    for (const String& command : commands) {
        std::vector<String> words;
        KIV::Core::StringUtilities::ExpandString(words, command, ' ');
        if (words.empty()) {
            return;
        }
        // Both fields are rewritten each time, so no argument carries over to the next command.
        // Only the second word counts: "load a b" loads "a".
        call.hasArgument = words.size() > 1;
        call.argument = call.hasArgument ? words[1] : String();
        // An unknown word does nothing, and the commands after it still run.
        for (const Command& known : COMMANDS) {
            if (words[0] == known.word) {
                known.run(call);
                break;
            }
        }
    }
}

void EventManager::ProcessEvent(Pelvar::Core::Event& event)
{
    if (!(event == "keydown")) {
        return;
    }
    Context* context = FirstContext();
    if (!context) {
        return;
    }
    const int key = ReadKeyIdentifier(event);
    if (key == Pelvar::Core::KEY_DOWN) {
        // The Tab press sent from here may come back to this listener as a keydown of its own; it
        // matches neither branch, so the recursion stops there.
        context->ProcessKeyDown(Pelvar::Core::KEY_TAB, 0);
    } else if (key == Pelvar::Core::KEY_UP) {
        context->ProcessKeyDown(Pelvar::Core::KEY_TAB, Pelvar::Core::MODIFIER_SHIFT);
    }
}

void EventManager::OnScoresFetched(bool success)
{
    KIV::Network::StreamHTTP* answer = nullptr;
    // The stream is taken before success is looked at, so the answer of a failed request is
    // released too.
    const bool taken = ScoreServer::TakeFetchedStream(answer);
    // This holds the reference that keeps the raw answer pointer valid until the function returns,
    // so it must stay although nothing reads it.
    const auto held = taken ? KIV::Core::AdoptReference(answer) : KIV::Core::Reference<KIV::Network::StreamHTTP>();
    if (success && taken) {
        ClosePopup();
        // A body that only the connection's close ends may have been cut short on the way: a
        // broken connection ends it just the same. Its length or its chunks say it is whole.
        const bool measured = answer->IsBodyDelimited();
        if (!measured) {
            KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning,
                                    "Score table: the answer has neither a Content-Length nor chunked coding; it was refused.");
        }
        // An unmeasured answer never reaches the table, as the && stops before Show; both kinds of
        // refusal end in the same message.
        const bool shown = measured && ScoreTable::Show(answer);
        if (!shown) {
            ShowMessage(String("Error negotiating with server."), true);
        }
        return;
    }
    // Reached when the request failed or no stream could be taken; success without a stream counts
    // as a negotiation error. ShowMessage also removes the waiting box.
    ShowMessage(String(success ? "Error negotiating with server." : "Unable to contact server."), true);
}

void EventManager::OnScoresSubmitted(bool success)
{
    if (success) {
        return;
    }
    Context* context = MainContext();
    // A missing context becomes a null document and leaves by the same check. ShowMessage is not
    // used because it would first close the pop-ups already open.
    KIV::Core::Reference<ElementDocument> document =
        KIV::Core::AdoptReference(context ? context->LoadDocument(String("data/message.pml")) : nullptr);
    if (!document) {
        return;
    }
    if (Pelvar::Core::Element* message = document->GetElementById(String("message"))) {
        message->SetInnerPML(String("Unable to contact server"));
    }
    document->Show(ElementDocument::MODAL);
}
