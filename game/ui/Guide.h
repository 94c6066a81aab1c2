// The guide: it teaches the game while it is played. It shows numbered tips (pages of the
// guide) in the document's "tooltip" element, each for a time that grows with its text,
// queues tips asked for while another shows, and limits how often each tip is ever shown,
// counting across games in "tip_history.txt" of the user folder. It also writes the day's
// to-do line and the hunger status into "to_do" and the key hints of the current situation
// into "context_help".
//
//     Guide guide;                                   // fills the shared tables once a process
//     guide.SetElements(tooltip, contextHelp, toDo); // reads the tip history
//     guide.ShowTip(TIP_INTRODUCTION);  every update: guide.Update(dt); guide.ShowActions(context, bits);
//
// Every element may be null (a demonstration, the headless tests): the guide then keeps its
// state and the texts it would have written, and draws nothing. Main thread only.
#pragma once

#include "game/GuideCodes.h"

#include "core/Reference.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/URL.h"

#include <deque>

namespace Pelvar::Core
{
class Element;
}

namespace KIV::System
{
class StreamFile;
}

class ContextHelp;

struct GuideTip
{
    KIV::Core::StringBase<char> title;
    KIV::Core::StringBase<char> text;
    int maximum = 1;  // how often it is ever shown; -1 for unlimited
};

struct ToDoEntry
{
    KIV::Core::StringBase<char> text;
    Tip tip = TIP_INTRODUCTION;  // the tip that selects this stage
};

class Guide
{
public:
    static constexpr int TIP_COUNT = 22;
    static constexpr Tip NO_TIP = static_cast<Tip>(TIP_COUNT);  // the current tip when none shows
    static constexpr int UNLIMITED = -1;
    static constexpr int STAGE_COUNT = 5;
    static constexpr int STATUS_COUNT = 3;
    static constexpr float SECONDS_PER_CHARACTER = 0.075f;
    static constexpr unsigned TOOLTIP_LIMIT = 1024;         // characters of the tooltip mark-up
    static constexpr unsigned HISTORY_LIMIT = 64u * 1024u;  // bytes; a larger history file is ignored

    // Lifetime
    Guide();   // counts 0, no tip, stage and status 0; fills the shared tables on first use
    ~Guide();  // releases the elements
    Guide(const Guide&) = delete;
    Guide& operator=(const Guide&) = delete;

    // Keeps the three elements (a reference to each; any may be null), reads the tip history
    // and returns true.
    bool SetElements(Pelvar::Core::Element* tooltip, Pelvar::Core::Element* contextHelp, Pelvar::Core::Element* toDo);

    // Tips, the to-do list and the hints
    void ShowTip(Tip tip);                            // asks for a tip: moves the to-do stage, then shows or queues it
    bool DisplayTip(Tip tip);                         // shows a tip now; false when it may not show any more
    void Update(float dt);                            // runs the tip's time down, shows the next one, writes the to-do text
    void ShowActions(HintContext context, int bits);  // the key hints of the situation (HintBit values)
    void SetStatus(StatusLine line);                  // the status line to show

    // The tip history. OpenHistory opens the history file for reading, or for writing the
    // temporary file beside it through which SaveHistory replaces it; empty (logged once)
    // when the folder's path cannot name them safely. The file closes when the last holder
    // lets go.
    KIV::Core::Reference<KIV::System::StreamFile> OpenHistory(KIV::Core::Stream::StreamMode mode);
    // Replaces the counts with those of a well-formed file; a missing or empty file changes
    // nothing, a corrupt or oversized one is ignored and a cut one loses only the entry it
    // ends in, each with one log line.
    void LoadHistory();
    // Writes the file anew (FileUtilities::ReplaceFile); a failure leaves the old file as it
    // was and is logged once a guide.
    void SaveHistory();

    // State, for the game and the tests
    int GetShowCount(Tip tip) const;
    Tip GetCurrentTip() const { return currentTip; }  // NO_TIP when none shows
    const std::deque<Tip>& GetWaitingTips() const { return waitingTips; }
    float GetDisplayTime() const { return displayTime; }
    int GetShownStage() const { return shownStage; }
    int GetRequestedStage() const { return requestedStage; }
    StatusLine GetShownStatus() const { return shownStatus; }
    StatusLine GetRequestedStatus() const { return requestedStatus; }
    bool IsDeathShown() const { return deathShown; }
    // The mark-up last written to each element (or that would have been, without one).
    const KIV::Core::StringBase<char>& GetTooltipText() const { return tooltipText; }
    const KIV::Core::StringBase<char>& GetContextHelpText() const { return contextHelpText; }
    const KIV::Core::StringBase<char>& GetToDoText() const { return toDoText; }
    bool HasWrittenToDo() const { return toDoWritten; }  // false while the document's own content stands

    // The shared tables and texts
    // A value outside its enumeration gives an empty record, text or list.
    static const GuideTip& GetTip(Tip tip);
    static const ToDoEntry& GetToDoEntry(int stage);  // 0 to 4
    static const KIV::Core::StringBase<char>& GetStatusLine(StatusLine line);
    static const ContextHelp& GetHints(HintContext context);  // the key hint list of a context
    static KIV::Core::StringBase<char> FormatTip(Tip tip);    // the tooltip mark-up
    static KIV::Core::StringBase<char> BuildToDoText(StatusLine status, int stage);
    static float GetDisplayTimeOf(Tip tip);  // the text's length times 0.075 s
    // The URL of the history file, or of the temporary file beside it, built part by part so
    // that no character of the folder is read as URL syntax. False when the folder holds a
    // character the file streams rewrite ("|") or the name would be too long to open; why
    // then tells the cause.
    static bool BuildHistoryURL(KIV::Core::URL& out, bool temporary, KIV::Core::StringBase<char>& why);

    static const char* const HISTORY_FILE;            // "tip_history.txt"
    static const char* const HISTORY_TEMPORARY_FILE;  // "tip_history.txt.tmp"

private:
    void KeepElements(Pelvar::Core::Element* newTooltip, Pelvar::Core::Element* newContextHelp,
                      Pelvar::Core::Element* newToDo);  // references taken before the old ones go
    void SetText(Pelvar::Core::Element* element, KIV::Core::StringBase<char>& record,
                 const KIV::Core::StringBase<char>& text);

    KIV::Core::Reference<Pelvar::Core::Element> tooltip;  // each may be null
    KIV::Core::Reference<Pelvar::Core::Element> contextHelp;
    KIV::Core::Reference<Pelvar::Core::Element> toDo;
    int showCounts[TIP_COUNT] = {};
    Tip currentTip = NO_TIP;
    std::deque<Tip> waitingTips;  // oldest first
    float displayTime = 0.0f;     // seconds left for the current tip; 0 when none shows
    int shownStage = 0;
    int requestedStage = 0;
    StatusLine shownStatus = STATUS_NONE;
    StatusLine requestedStatus = STATUS_NONE;
    bool deathShown = false;

    KIV::Core::StringBase<char> tooltipText;
    KIV::Core::StringBase<char> contextHelpText;
    KIV::Core::StringBase<char> toDoText;
    bool toDoWritten = false;
    bool historyProblemReported = false;  // a folder that cannot hold the history is logged once
};
