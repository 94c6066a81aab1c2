// The game's menus: documents loaded by name, the commands of their event attributes, the
// message box, the pause menu's commands, and the Up and Down keys that move the focus in a menu.
//
//     EventManager::LoadDocument("main_menu", true);   // data/main_menu.pml, focused, Up/Down active
//     <button onclick="bg_hide; goto game">Play</button>  // commands run by ProcessCommands
//     <button onclick="fetchscores">High scores</button>  // the server's table, or a message
//
// A document name is a plain name (letters, digits and "_"), so a command can reach only the
// ".pml" files directly inside "data/". Main thread only: commands run inside the UI
// library's event dispatch.
#pragma once

#include "core/String.h"
#include "pelvar/core/EventListener.h"

namespace Pelvar::Core
{
class Context;
class Element;
class ElementDocument;
}

class EventManager : public Pelvar::Core::EventListener
{
public:
    // Documents. LoadDocument opens "data/" + name + ".pml" in the first context and shows it
    // focused with the menu keys when listening (its "autofocus" element, else its first
    // control, holds the focus, so Enter acts at once), else unfocused; false when the name
    // is not plain (logged) or the document does not load (the UI library logs why).
    static bool LoadDocument(const KIV::Core::StringBase<char>& name, bool listening);
    static void ClosePopup();  // closes every open document with the id "popup"
    // The message box "data/message.pml" with the text in its "message" element; without
    // its "button" when it may not be closed by the user.
    static void ShowMessage(const KIV::Core::StringBase<char>& text, bool closable);

    // Runs the ";"-separated commands of an event attribute in order; an empty command ends
    // the list. The event's document is the owner document of the event's target.
    static void ProcessCommands(Pelvar::Core::Event& event, const KIV::Core::StringBase<char>& text);

    // The menu keys: Down (93) presses Tab, Up (91) Shift+Tab in the first context.
    void ProcessEvent(Pelvar::Core::Event& event) override;

    // The ends of the score requests that "fetchscores" and "submitscores" start. A fetched
    // table replaces the pop-up; a failure shows "Unable to contact server." (closable), and
    // an answer that is not a table the game shows "Error negotiating with server.". A failed
    // submission opens "Unable to contact server" over whatever is shown, modal.
    static void OnScoresFetched(bool success);
    static void OnScoresSubmitted(bool success);

    // Helpers shared with the game's elements.
    static bool IsPlainDocumentName(const KIV::Core::StringBase<char>& name);  // [A-Za-z0-9_]+
    // "key_identifier" as an integer, a float truncated or decimal text; 0 when missing.
    static int ReadKeyIdentifier(const Pelvar::Core::Event& event);

    static EventManager instance;  // the "keydown" listener of every menu document

private:
    // The commands ProcessCommands knows, each a word and what it does (EventManager.cpp).
    struct CommandCall;
    struct Command;
    static const Command COMMANDS[];
    // The element of the event's document whose id is the command's argument; null when none.
    static Pelvar::Core::Element* FindArgumentElement(const CommandCall& call);

    static void CloseDocument(Pelvar::Core::ElementDocument* document);
    // Moves the focus from a just-shown document to its first control in Tab order, unless
    // an element of it took the focus already.
    static void FocusFirstControl(Pelvar::Core::ElementDocument* document);
};
