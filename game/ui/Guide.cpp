// The guide's tips, queue and timers, its to-do and status texts, the key hints, and the tip
// history file, which is replaced whole through a temporary file and read only when it is
// small and plain text (of a cut one, the entries before the cut).
#include "game/ui/Guide.h"

#include "game/Application.h"
#include "game/ui/ContextHelp.h"

#include "core/Log.h"
#include "core/StringUtilities.h"
#include "pelvar/core/Element.h"
#include "system/FileUtilities.h"
#include "system/StreamFile.h"

#include <algorithm>
#include <climits>  // Required for: PATH_MAX, the longest name a file can be opened by
#include <vector>

using KIV::Core::Stream;
using KIV::Core::String;

const char* const Guide::HISTORY_FILE = "tip_history.txt";
const char* const Guide::HISTORY_TEMPORARY_FILE = "tip_history.txt.tmp";

namespace
{

const char* const CHANNEL = "RELPRST";

struct TipText
{
    const char* title;
    const char* text;
    int maximum;
};

static_assert(Guide::TIP_COUNT == TIP_DEATH + 1, "the death tip is the last page");

const TipText TIP_TEXTS[Guide::TIP_COUNT] = {
    {"Introduction",
     "Greetings, tireless prairie settler, to your new home! Use the arrow keys to move around and acqaint yourself "
     "with your surroundings.",
     1},
    {"Cows", "Cows give you gift of steak. Keep them fed with wheat.", 1},
    {"Fences", "Cows can wreak havoc in a wheat field. To stop them, use wood to build fences like this one.", 1},
    {"Carrying", "You can feed the cows by picking up this wheat and dropping it inside the fence.", 1},
    {"Trees", "From trees you gain wood. Don't chop them all down, leave some to drop acorns!", 1},
    {"Wheat",
     "Wheat plants grow quickly. When fully grown they can be harvested to gain food. Make sure you leave some to go "
     "to seed.",
     1},
    {"Wood", "Take this wood to your home to build it, or repair or refuel your spacetruck.", 1},
    {"Wheat", "Drop wheat near cows to feed them.", 1},
    {"Meat", "Meat fills you up much more than wheat.", 1},
    {"Moving Cows", "You can load the cow into the spacetruck and populate new planets. Just be sure to keep them fed!",
     1},
    {"Planting Seeds", "If you load seeds into the spacetruck you can take it to new planets.", 1},
    {"Home", "Welcome to your home! You can improve it using wood.", 1},
    {"Home",
     "Your home is complete! Look, your wife is in there now keeping it tidy and baking you apple pies. Be sure to "
     "check in on her every now and then.",
     1},
    {"Children",
     "A child has been born! What a blessing. Feed it with wheat and give it meat to grow, and you may be rewarded.",
     1},
    {"Children",
     "One of your children has fully grown! You understand now that the true measure of a prairie settler is how large "
     "a family he can sustain.",
     1},
    {"Your Spacetruck",
     "This is your trusty spacetruck. It uses wood for fuel and repairs, and can be used to take objects between "
     "planets.",
     1},
    {"Piloting the Spacetruck", "Go easy on the throttle! And watch your landings, the truck isn't invulnerable.", 1},
    {"Fuelling the Spacetruck",
     "Flying the spacetruck uses fuel. The current level of fuel is shown by the red lights. Don't run out in space! "
     "You can refuel it with wood.",
     1},
    {"Damaging the Spacetruck",
     "If you land too quickly or at the wrong angle, the Spacetruck can be damaged. You can repair it with wood.", 1},
    {"Keeping Healthy",
     "You look a little hungry! Be sure to keep yourself well fed, malnutrition is the leading cause of death in "
     "prairie settlers over the age of 30. Find some wheat or meat!",
     1},
    {"Not Dying", "You're starving! Eat something quickly!", 1},
    {"Death",
     "Death is a very common occurrence in the prairie settling life. However, not even it can halt a prairie settler! "
     "You can use the Escape button to return to the main menu and get started again.",
     Guide::UNLIMITED},
};

struct Hint
{
    HintContext list;
    HintKey key;
    int mask;  // HintBit values; 0 applies always
    const char* text;
};

// In list order; within a key the last entry whose mask fits the state wins. The running
// game sets a bit only when the key of its line will do what the line says.
const Hint HINTS[] = {
    {CONTEXT_WHEAT, HINT_KEY_CTRL, 0, "Pick up wheat"},
    {CONTEXT_CARRYING_WHEAT, HINT_KEY_CTRL, 0, "Drop wheat"},
    {CONTEXT_CARRYING_WHEAT, HINT_KEY_CTRL, HINT_LOADS, "Load wheat into spacetruck"},
    {CONTEXT_CARRYING_WHEAT, HINT_KEY_SPACE, HINT_EATS, "Eat wheat"},
    {CONTEXT_MEAT, HINT_KEY_CTRL, 0, "Pick up meat"},
    {CONTEXT_CARRYING_MEAT, HINT_KEY_CTRL, 0, "Drop meat"},
    {CONTEXT_CARRYING_MEAT, HINT_KEY_CTRL, HINT_LOADS, "Load meat into spacetruck"},
    {CONTEXT_CARRYING_MEAT, HINT_KEY_SPACE, HINT_EATS, "Eat meat"},
    {CONTEXT_WOOD, HINT_KEY_CTRL, 0, "Pick up wood"},
    {CONTEXT_CARRYING_WOOD, HINT_KEY_CTRL, 0, "Drop wood"},
    {CONTEXT_CARRYING_WOOD, HINT_KEY_CTRL, HINT_LOADS, "Load wood into spacetruck"},
    {CONTEXT_CARRYING_WOOD, HINT_KEY_SPACE, HINT_BUILDS_FENCE, "Build fence"},
    {CONTEXT_CARRYING_WOOD, HINT_KEY_SPACE, HINT_REPAIRS, "Repair spacetruck"},
    {CONTEXT_CARRYING_WOOD, HINT_KEY_SPACE, HINT_REFUELS, "Refuel spacetruck"},
    {CONTEXT_CARRYING_WOOD, HINT_KEY_SPACE, HINT_BUILDS_HOUSE, "Build house"},
    {CONTEXT_COW, HINT_KEY_CTRL, 0, "Pick up cow"},
    {CONTEXT_COW, HINT_KEY_ALT, 0, "Butcher cow"},
    {CONTEXT_CARRYING_COW, HINT_KEY_CTRL, 0, "Drop cow"},
    {CONTEXT_SEED, HINT_KEY_CTRL, 0, "Pick up seed"},
    {CONTEXT_CARRYING_SEED, HINT_KEY_CTRL, 0, "Drop seed"},
    {CONTEXT_CARRYING_SEED, HINT_KEY_CTRL, HINT_LOADS, "Load seed into spacetruck"},
    {CONTEXT_WHEAT_PLANT, HINT_KEY_ALT, 0, "Harvest wheat"},
    {CONTEXT_TREE, HINT_KEY_ALT, 0, "Harvest lumber"},
    {CONTEXT_SPACETRUCK, HINT_KEY_SPACE, 0, "Enter spacetruck"},
    {CONTEXT_SPACETRUCK, HINT_KEY_SPACE, HINT_PULLS_OUT, "Pull spacetruck out of ditch"},
    {CONTEXT_HOUSE, HINT_KEY_SPACE, 0, "Visit wife"},
    {CONTEXT_IN_SPACETRUCK, HINT_KEY_UP, HINT_THRUSTS, "Thrust forwards"},
    {CONTEXT_IN_SPACETRUCK, HINT_KEY_LEFT, HINT_TURNS, "Turn left"},
    {CONTEXT_IN_SPACETRUCK, HINT_KEY_RIGHT, HINT_TURNS, "Turn right"},
    {CONTEXT_IN_SPACETRUCK, HINT_KEY_CTRL, HINT_CARGO, "Unload cargo"},
    {CONTEXT_IN_SPACETRUCK, HINT_KEY_OUT_OF_FUEL, HINT_OUT_OF_FUEL, "Panic!"},
};

// A tip read from the history file is a number, and a Tip may hold any int: both are checked.
bool IsTip(int tip)
{
    return tip >= 0 && tip < Guide::TIP_COUNT;
}

const ToDoEntry EMPTY_TO_DO;
const String EMPTY_TEXT;

// The texts and the key hint lists as every guide reads them: built from the tables above
// on first use and never changed after, so the many games of a run (demonstrations
// included) all share one copy and none adds to the hint lists.
struct Tables
{
    GuideTip tips[Guide::TIP_COUNT];
    ToDoEntry toDoEntries[Guide::STAGE_COUNT];
    String statusLines[Guide::STATUS_COUNT];
    ContextHelp hints[ContextHelp::LIST_COUNT];
};

Tables BuildTables()
{
    Tables tables;
    for (int i = 0; i < Guide::TIP_COUNT; ++i) {
        tables.tips[i].title = String(TIP_TEXTS[i].title);
        tables.tips[i].text = String(TIP_TEXTS[i].text);
        tables.tips[i].maximum = TIP_TEXTS[i].maximum;
    }
    const char* const toDoTexts[Guide::STAGE_COUNT] = {"", "Finish buildin' mah house.", "Say \"heeee-lo!\" to mah noo wife.",
                                                       "Dang! Feed mah kid!", "Grow me a beeeg famlee."};
    const Tip toDoTips[Guide::STAGE_COUNT] = {TIP_DEATH, TIP_HOME, TIP_HOME_COMPLETE, TIP_CHILD_BORN, TIP_CHILD_GROWN};
    for (int i = 0; i < Guide::STAGE_COUNT; ++i) {
        tables.toDoEntries[i].text = String(toDoTexts[i]);
        tables.toDoEntries[i].tip = toDoTips[i];
    }
    tables.statusLines[0] = String();
    tables.statusLines[1] = String("Gonna eat me some food.");
    tables.statusLines[2] = String("Gotta get me some tucker, <strong>quick</strong>!");
    for (const Hint& hint : HINTS) {
        tables.hints[hint.list].Add(hint.key, hint.mask, String(hint.text));
    }
    return tables;
}

const Tables& GetTables()
{
    static const Tables tables = BuildTables();
    return tables;
}

// atoi's reading (blanks, a sign, then digits up to the first other character; no digits
// read as 0) without its undefined overflow: false for a value beyond int.
bool ReadDecimal(const String& text, int& out)
{
    const char* p = text.CString();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
    }
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// A history the game wrote holds only "<tip>:<count>;" lines: printable ASCII and line ends.
bool IsPlainText(const std::vector<char>& bytes)
{
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 || u > 0x7E) && u != '\n' && u != '\r' && u != '\t') {
            return false;
        }
    }
    return true;
}

// Every piece the game writes ends with ";": text after the last one was cut off.
bool EndsWhole(const std::vector<char>& bytes)
{
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        if (*it == ' ' || *it == '\t' || *it == '\n' || *it == '\r') {
            continue;
        }
        return *it == ';';
    }
    return true;
}

}

// --- Lifetime ------------------------------------------------------------------------------

Guide::Guide() = default;

Guide::~Guide()
{
    KeepElements(nullptr, nullptr, nullptr);
}

bool Guide::SetElements(Pelvar::Core::Element* newTooltip, Pelvar::Core::Element* newContextHelp,
                        Pelvar::Core::Element* newToDo)
{
    KeepElements(newTooltip, newContextHelp, newToDo);
    LoadHistory();
    return true;
}

void Guide::KeepElements(Pelvar::Core::Element* newTooltip, Pelvar::Core::Element* newContextHelp,
                         Pelvar::Core::Element* newToDo)
{
    // Each takes its new reference before the old one goes: the same element given again stays.
    tooltip.Reset(newTooltip);
    contextHelp.Reset(newContextHelp);
    toDo.Reset(newToDo);
}

// --- Tips ----------------------------------------------------------------------------------

void Guide::ShowTip(Tip tip)
{
    if (!IsTip(tip)) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning, "Guide: there is no tip %d; ignored.", tip);
        return;
    }
    // The to-do list follows the tips whether or not the tip itself may still show.
    if (tip == TIP_DEATH) {
        requestedStage = 0;
    }
    for (int stage = 1; stage < STAGE_COUNT; ++stage) {
        if (tip == GetTables().toDoEntries[stage].tip && shownStage < stage) {
            requestedStage = stage;
        }
    }

    const GuideTip& record = GetTables().tips[tip];
    if (record.maximum != UNLIMITED && (showCounts[tip] >= record.maximum || tip == currentTip)) {
        return;
    }
    if (std::find(waitingTips.begin(), waitingTips.end(), tip) != waitingTips.end()) {
        return;
    }
    if (displayTime == 0.0f || tip == TIP_DEATH) {
        DisplayTip(tip);
    } else {
        waitingTips.push_back(tip);
    }
}

bool Guide::DisplayTip(Tip tip)
{
    if (!IsTip(tip) || deathShown) {
        return false;
    }
    if (tip == TIP_DEATH) {
        deathShown = true;
    }
    const GuideTip& record = GetTables().tips[tip];
    if (record.maximum != UNLIMITED && showCounts[tip] >= record.maximum) {
        return false;
    }
    ++showCounts[tip];
    SaveHistory();
    SetText(tooltip.Get(), tooltipText, FormatTip(tip));
    currentTip = tip;
    displayTime = GetDisplayTimeOf(tip);
    return true;
}

void Guide::Update(float dt)
{
    if (displayTime > 0.0f) {
        displayTime -= dt;
        if (displayTime <= 0.0f) {
            displayTime = 0.0f;
            SetText(tooltip.Get(), tooltipText, String());
            currentTip = NO_TIP;
            // Tips that may no longer show are dropped; the first that shows ends the search.
            while (!waitingTips.empty()) {
                const Tip next = waitingTips.front();
                waitingTips.pop_front();
                if (DisplayTip(next)) {
                    break;
                }
            }
        }
    }
    if (requestedStage != shownStage || requestedStatus != shownStatus) {
        shownStage = requestedStage;
        shownStatus = requestedStatus;
        SetText(toDo.Get(), toDoText, BuildToDoText(shownStatus, shownStage));
        toDoWritten = true;
    }
}

void Guide::ShowActions(HintContext context, int bits)
{
    String text;
    if (context > 0 && context < ContextHelp::LIST_COUNT) {
        GetTables().hints[context].BuildText(text, bits);
    }
    SetText(contextHelp.Get(), contextHelpText, text);
}

void Guide::SetStatus(StatusLine line)
{
    if (line < 0 || line >= STATUS_COUNT) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning, "Guide: there is no status line %d; ignored.", line);
        return;
    }
    requestedStatus = line;
}

int Guide::GetShowCount(Tip tip) const
{
    return IsTip(tip) ? showCounts[tip] : 0;
}

void Guide::SetText(Pelvar::Core::Element* element, String& record, const String& text)
{
    record = text;
    if (element) {
        element->SetInnerPML(text);
    }
}

// --- Texts ---------------------------------------------------------------------------------

const GuideTip& Guide::GetTip(Tip tip)
{
    static const GuideTip none;
    return IsTip(tip) ? GetTables().tips[tip] : none;
}

const ToDoEntry& Guide::GetToDoEntry(int stage)
{
    return stage >= 0 && stage < STAGE_COUNT ? GetTables().toDoEntries[stage] : EMPTY_TO_DO;
}

const String& Guide::GetStatusLine(StatusLine line)
{
    return line >= 0 && line < STATUS_COUNT ? GetTables().statusLines[line] : EMPTY_TEXT;
}

const ContextHelp& Guide::GetHints(HintContext context)
{
    static const ContextHelp none;
    return context >= 0 && context < ContextHelp::LIST_COUNT ? GetTables().hints[context] : none;
}

String Guide::FormatTip(Tip tip)
{
    const GuideTip& record = GetTip(tip);
    return String(TOOLTIP_LIMIT, "Prairie Settler Guide, page #%d: <strong>%s</strong><br /><br />%s", tip + 1,
                  record.title.CString(), record.text.CString());
}

String Guide::BuildToDoText(StatusLine status, int stage)
{
    String text(GetStatusLine(status));
    if (!text.Empty()) {
        text.Append("<br/>");
    }
    text.Append(GetToDoEntry(stage).text);
    if (text.Empty()) {
        return text;
    }
    return String("<strong>To do today:</strong><br />") + text;
}

float Guide::GetDisplayTimeOf(Tip tip)
{
    return static_cast<float>(GetTip(tip).text.Length()) * SECONDS_PER_CHARACTER;
}

// --- The tip history -----------------------------------------------------------------------

bool Guide::BuildHistoryURL(KIV::Core::URL& out, bool temporary, String& why)
{
    // The folder goes in as the path, never through URL parsing, which would take a "?" for
    // a query and fold "/.." away (wrong behind a symbolic link).
    const String folder = Application::GetUserFolder();
    if (folder.Find("|", 1) != String::npos) {
        why = String(TOOLTIP_LIMIT, "the user folder %.900s holds a \"|\", which file names read as \":\"",
                     folder.CString());
        return false;
    }
    const String name(temporary ? HISTORY_TEMPORARY_FILE : HISTORY_FILE);
    if (folder.Length() + name.Length() >= PATH_MAX) {
        why = String(TOOLTIP_LIMIT,
                     "the path in the user folder is %u characters long, more than a file name can be here",
                     folder.Length() + name.Length());
        return false;
    }
    // The name's last dot splits it into the URL's file name and extension.
    const unsigned dot = name.RFind(".", 1);
    out = KIV::Core::URL();
    out.SetProtocol(String("file"));
    out.SetPath(folder);
    out.SetFileName(name.Substring(0, dot));
    out.SetExtension(name.Substring(dot + 1));
    return true;
}

KIV::Core::Reference<KIV::System::StreamFile> Guide::OpenHistory(Stream::StreamMode mode)
{
    KIV::Core::URL url;
    String why;
    if (!BuildHistoryURL(url, mode == Stream::StreamMode::Write, why)) {
        if (!historyProblemReported) {
            KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning,
                                    "Guide: the tip history is neither read nor kept: %s.", why.CString());
            historyProblemReported = true;
        }
        return nullptr;
    }
    auto stream = KIV::Core::AdoptReference(new KIV::System::StreamFile());
    if (!stream->Open(url, mode)) {
        return nullptr;
    }
    return stream;
}

void Guide::SaveHistory()
{
    String text;
    for (int tip = 0; tip < TIP_COUNT; ++tip) {
        if (showCounts[tip] > 0) {
            text.Append(String(64, "%d:%d;\n", tip, showCounts[tip]));
        }
    }

    KIV::Core::URL history;
    String why;
    if (!BuildHistoryURL(history, false, why)) {
        if (!historyProblemReported) {
            KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning,
                                    "Guide: the tip history is neither read nor kept: %s.", why.CString());
            historyProblemReported = true;
        }
        return;
    }
    // The old history stays whole until the new one is on the disk (it goes through a
    // temporary file of this save's own). A disk that is full stays full for the rest of the game: one
    // line tells it, not one for every tip.
    const String name = history.GetPathedFileName();
    if (!KIV::System::FileUtilities::ReplaceFile(name, text.CString(), text.Length(), why) && !historyProblemReported) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning, "Guide: cannot replace %s, which stays as it was: %s.",
                                name.CString(), why.CString());
        historyProblemReported = true;
    }
}

void Guide::LoadHistory()
{
    KIV::Core::Reference<KIV::System::StreamFile> stream = OpenHistory(Stream::StreamMode::Read);
    if (!stream) {
        return;
    }
    KIV::Core::URL url;
    String why;
    BuildHistoryURL(url, false, why);
    const unsigned length = stream->Length();
    if (length > HISTORY_LIMIT) {
        stream.Reset();
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning,
                                "Guide: %s is %u bytes, more than the %u a tip history can be; ignored.",
                                url.GetPathedFileName().CString(), length, HISTORY_LIMIT);
        return;
    }
    std::vector<char> bytes(length);
    const unsigned read = length == 0 ? 0 : stream->Read(bytes.data(), length);
    stream.Reset();
    if (length == 0) {
        return;
    }

    const char* problem = nullptr;
    if (read != length) {
        problem = "could not be read whole";
    } else if (!IsPlainText(bytes)) {
        problem = "holds bytes that are not text";
    }
    if (problem) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning,
                                "Guide: %s %s; ignored, and replaced at the next tip.",
                                url.GetPathedFileName().CString(), problem);
        return;
    }
    // A history cut off (a disk filled before the whole-file replacement was used) loses
    // only its last entry: the complete ones before it still count.
    if (!EndsWhole(bytes)) {
        const auto last = std::find(bytes.rbegin(), bytes.rend(), ';');
        bytes.resize(static_cast<size_t>(bytes.rend() - last));
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning,
                                "Guide: %s ends in the middle of an entry; that entry is skipped.",
                                url.GetPathedFileName().CString());
        if (bytes.empty()) {
            return;
        }
    }

    std::vector<String> pieces;
    KIV::Core::StringUtilities::ExpandString(pieces, String(bytes.data(), bytes.data() + bytes.size()), ';');
    for (const String& piece : pieces) {
        std::vector<String> parts;
        KIV::Core::StringUtilities::ExpandString(parts, piece, ':');
        int tip = 0;
        int count = 0;
        if (parts.size() != 2 || !ReadDecimal(parts[0], tip) || !ReadDecimal(parts[1], count)) {
            continue;
        }
        if (IsTip(tip) && count >= 1) {
            showCounts[tip] = count;
        }
    }
}
