// The high-score table: which answers of the score server the game shows, and how a shown
// one sits in the game's own document: its content only, no listener, and the game's Back.
#include "game/ui/ScoreTable.h"

#include "game/tests/GameTestHost.h"

#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"
#include "pelvar/core/Element.h"

#include <string>
#include <vector>

using KIV::Core::String;
using Pelvar::Core::ElementDocument;

namespace
{

// The body carries an id and a class of its own, which must not reach the shown document, and a
// name holding an escaped ampersand, so one answer exercises the wrapping, the row classes and the
// escaping together.
const char* const TABLE = R"(<pml>
<head><title>Scores</title></head>
<body id="popup" class="menu">
<table>
<tr><th>#</th><th class="name">Settler</th><th>Children</th></tr>
<tr class="mine"><td>1</td><td class="name">Ann &amp; Lee</td><td>4</td></tr>
<tr><td>2</td><td class="name">Bob</td><td>2</td></tr>
</table>
</body>
</pml>)";

// Feeds answers to the score table from memory, as if the server had sent them, and reads back
// what the game's context then has open.
class ScoreTableTest : public RELPRSTTesting::GameFixture
{
protected:
    bool Show(const std::string& pml)
    {
        auto* stream = new KIV::Core::StreamMemory(reinterpret_cast<const unsigned char*>(pml.data()),
                                                   static_cast<unsigned>(pml.size()));
        const bool shown = ScoreTable::Show(stream);
        // Gives up the reference that came with new on both outcomes, so a refused answer does not
        // leak its stream.
        stream->RemoveReference();
        return shown;
    }

    // The ids in the context's own order, copied into strings so that they can be compared after a
    // document has closed.
    std::vector<std::string> OpenIds()
    {
        std::vector<std::string> ids;
        for (int i = 0; i < context->GetNumDocuments(); ++i) {
            ids.push_back(context->GetDocument(i)->GetId().CString());
        }
        return ids;
    }
};

// Nested n deep in <div>s inside the body.
std::string Nested(int depth)
{
    // The depth counts the divs alone; pml and body add two levels, so Nested(3) is five elements
    // deep. A depth of zero gives an empty body.
    std::string pml = "<pml><body>";
    for (int i = 0; i < depth; ++i) {
        pml += "<div>";
    }
    for (int i = 0; i < depth; ++i) {
        pml += "</div>";
    }
    return pml + "</body></pml>";
}

}

TEST_F(ScoreTableTest, UsageExample)
{
    ASSERT_TRUE(Show(TABLE));
    ElementDocument* frame = context->GetDocument(String("high_scores"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    // The rows sit in the game's document, under its title, above its Back button, which
    // has the focus.
    Pelvar::Core::Element* scores = frame->GetElementById(String("scores"));
    // The header row counts too, which makes three; index 1 is therefore Ann's row, the one marked
    // as the player's.
    std::vector<Pelvar::Core::Element*> rows;
    scores->GetElementsByTagName(rows, String("tr"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[1]->IsClassSet(String("mine")));
    // The inner PML is mark-up again, so the ampersand must come back escaped exactly once: a bare
    // one, or one escaped twice, would not match.
    EXPECT_NE(std::string(scores->GetInnerPML().CString()).find("Ann &amp; Lee"), std::string::npos);
    EXPECT_STREQ(context->GetFocusElement()->GetId().CString(), "back");
    // The server's body lent nothing of its own: only the game's documents are open.
    EXPECT_EQ(OpenIds(), (std::vector<std::string>{"high_scores"}));

    // Back leads to the main menu.
    frame->GetElementById(String("back"))->Click();
    EXPECT_FALSE(IsOpen("high_scores"));
    EXPECT_TRUE(IsOpen("main_menu"));
}

TEST_F(ScoreTableTest, OnlyPlainTextAndTablesAreShown)
{
    // One answer and the fragment its error must contain, so a case cannot pass by being refused
    // for another reason.
    struct Case
    {
        const char* name;
        std::string pml;
        const char* refusal;  // null: shown
    };
    // The limits are tested from both sides: MAX_DEPTH - 2 divs plus pml and body make exactly
    // MAX_DEPTH levels, and one div more is refused. The large answer exceeds MAX_SIZE by the 20
    // bytes of its tags.
    const Case cases[] = {
        {"a table", TABLE, nullptr},
        {"text and lists", "<body><h2>Best</h2><p><strong>Ann</strong> <em>4</em><br/>Bob</p><ul><li>x</li></ul></body>",
         nullptr},
        {"no pml around the body", "<body><div class='empty'>No scores yet.</div></body>", nullptr},
        {"an empty body", "<pml><body></body></pml>", nullptr},
        {"as deep as allowed (pml and body count)", Nested(ScoreTable::MAX_DEPTH - 2), nullptr},
        {"a style sheet link", "<pml><head><link href='data/menu.pss'/></head><body></body></pml>", "<link>"},
        {"a style block", "<pml><head><style>p { color: red; }</style></head><body></body></pml>", "<style>"},
        {"an image", "<body><img src='data/sprites/cow_body.tga'/></body>", "<img>"},
        {"a button", "<body><button>Play</button></body>", "<button>"},
        {"an input", "<body><input type='text'/></body>", "<input>"},
        {"a game element", "<body><game/></body>", "<game>"},
        {"a demand list", "<body><demandlist/></body>", "<demandlist>"},
        {"an event attribute", "<body><p onclick='exit'>x</p></body>", "\"onclick\""},
        {"an event attribute on the body", "<body onload='goto ../../etc/passwd'></body>", "\"onload\""},
        {"an id", "<body><p id='message'>x</p></body>", "\"id\""},
        {"the body's id and class, which stay behind", "<body id='popup' class='x'><p>x</p></body>", nullptr},
        {"a style attribute", "<body><p style='decorator: galaxy'>x</p></body>", "\"style\""},
        {"no body", "<pml><head><title>x</title></head></pml>", "no <body>"},
        {"malformed", "<body><table><tr><td>unclosed</body>", "line 1"},
        {"too deep", Nested(ScoreTable::MAX_DEPTH - 1), "nested deeper"},
        {"too large", "<body><p>" + std::string(ScoreTable::MAX_SIZE, 'x') + "</p></body>", "larger than"},
        {"not mark-up at all", "\x89PNG\r\n\x1a\n", "no <body>"},
    };
    // Accepted answers go through Check alone here; refused ones must also be turned away by Show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a message left by an earlier one cannot satisfy the search.
        std::string error;
        EXPECT_EQ(ScoreTable::Check(c.pml, error), c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            // Set up before Show so that it catches the line Show logs.
            KIV::Core::Testing::LogCapture log;
            EXPECT_FALSE(Show(c.pml));
            EXPECT_TRUE(log.Contains("Score table: the server's answer was refused")) << error;
            // A refusal opens nothing at all, not even the game's own frame around an empty table.
            EXPECT_EQ(context->GetNumDocuments(), 0);
        }
        // Leaves the next case an empty context, since its document count is compared with zero.
        context->UnloadAllDocuments();
    }
}
