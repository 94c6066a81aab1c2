// The visual debugger: outlines and the hovered element's description, only while visible.
#include "pelvar/debugger/Debugger.h"
#include "pelvar/core/tests/TestHost.h"

using namespace Pelvar::Testing;

namespace
{

// Exercises the overlay through its public calls against a recording renderer. One test compares
// the draw count before showing the overlay, while it is visible and after hiding it again; the
// other covers null arguments and a buffer too small for the text.
class Debugger : public PelvarTest
{
protected:
    void TearDown() override
    {
        // Detaches the overlay before the base fixture tears down, also after a test whose
        // Initialise failed.
        Pelvar::Debugger::Shutdown();
        PelvarTest::TearDown();
    }
};

}

TEST_F(Debugger, UsageExample)
{
    ASSERT_TRUE(Pelvar::Debugger::Initialise(context));
    EXPECT_FALSE(Pelvar::Debugger::IsVisible());
    ElementDocument* document = Load("<body><div id='hud' class='wheat meat' style='height: 40px'/></body>");
    ASSERT_NE(document, nullptr);
    render.Clear();
    context->Render();
    std::size_t plain = render.draws.size();

    Pelvar::Debugger::SetVisible(!Pelvar::Debugger::IsVisible());
    EXPECT_TRUE(Pelvar::Debugger::IsVisible());
    // The point 5,5 lies inside the 1024 x 40 box at 0,0, which makes the div the hovered element.
    context->ProcessMouseMove(5, 5, 0);
    render.Clear();
    context->Render();
    // Two outlined elements of four edges each, the hovered one again, a panel and its text.
    EXPECT_GE(render.draws.size(), plain + 4 * 3 + 2);
    EXPECT_NE(render.draws.back().texture, 0u);
    EXPECT_EQ(render.log.back(), "clip off");

    char text[256];
    Pelvar::Debugger::DescribeElement(document->GetElementById("hud"), text, sizeof(text));
    EXPECT_STREQ(text, "div #hud .wheat .meat 0,0 1024 x 40");

    Pelvar::Debugger::SetVisible(false);
    render.Clear();
    context->Render();
    // Back to the baseline count: a hidden overlay adds no draws.
    EXPECT_EQ(render.draws.size(), plain);
    document->RemoveReference();
}

TEST_F(Debugger, NeedsAContext)
{
    EXPECT_FALSE(Pelvar::Debugger::Initialise(nullptr));
    char text[8] = "x";
    Pelvar::Debugger::DescribeElement(nullptr, text, sizeof(text));
    EXPECT_STREQ(text, "");
    // A long description is cut to the buffer.
    ElementDocument* document = Load("<body><div id='a_rather_long_identifier'/></body>");
    Pelvar::Debugger::DescribeElement(document->GetElementById("a_rather_long_identifier"), text, sizeof(text));
    // Seven characters plus the terminator fill the 8-byte buffer.
    EXPECT_EQ(std::strlen(text), 7u);
    document->RemoveReference();
}
