// Layout: documents in, boxes out. Text is measured with the real DejaVu Sans.
#include "pelvar/core/tests/TestHost.h"

#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/FontFaceHandle.h"

#include "core/tests/CommaLocale.h"

using namespace Pelvar::Testing;

namespace
{

// Loads small PML documents and compares the boxes they are given, written by BoxText as position
// and size with the padding counted in, with sums worked out by hand. Where text sets the size,
// the expected values are measured from the font, so no glyph widths are written down. The tables
// load a fresh document per row and close it before the next. The last two tests change properties
// of a loaded document, and the new boxes appear after the next context update.
class Layout : public PelvarTest
{
};

}

TEST_F(Layout, UsageExample)
{
    // The body's content is 30 + 5 + 28 = 63 high; padding of 10 on each side makes that 83, and
    // the width 420. The menu comes 30 + 5 below the title's top at 10, so at y 45.
    ElementDocument* document = Load(
        "<pml><head><style>"
        "body { width: 400px; padding: 10px; }"
        "#title { height: 30px; margin-bottom: 5px; }"
        "#menu { width: 200px; margin: 0 auto; padding: 4px; }"
        "</style></head>"
        "<body><div id='title'/><div id='menu'><div id='item' style='height: 20px'/></div></body></pml>");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(BoxText(document), "0,0 420x83");
    EXPECT_EQ(BoxText(document->GetElementById("title")), "10,10 400x30");
    // Auto margins centre a box of fixed width in its container.
    EXPECT_EQ(BoxText(document->GetElementById("menu")), "106,45 208x28");
    // The menu is 200 + 2 * 4 = 208 wide, so the auto margins share 400 - 208 = 192 and put it at
    // 10 + 96 = 106. Its padding of 4 then moves the item to 110,49.
    EXPECT_EQ(BoxText(document->GetElementById("item")), "110,49 200x20");
    document->RemoveReference();
}

TEST_F(Layout, Boxes)
{
    struct Case
    {
        const char* name;
        const char* body;  // inside <body style="width: 500px">
        const char* id;
        const char* box;
    };
    // Padding 1 2 3 4 runs top, right, bottom, left: 100 + 2 + 4 = 106 by 10 + 1 + 3 = 14. Right
    // 24 and bottom 18 count from a context of 1024x768: 1024 - 24 - 100 = 900 and 768 - 18 - 50 =
    // 700. Between left 10 and right 20 a parent of 300 leaves 270. Two inline blocks of 300
    // exceed the body's 500, so the second wraps.
    const Case cases[] = {
        {"blocks stack", "<div style='height:10px'/><div id='x' style='height:20px'/>", "x", "0,10 500x20"},
        {"margins do not collapse",
         "<div style='height:10px; margin-bottom: 5px'/><div id='x' style='height:20px; margin-top: 5px'/>", "x",
         "0,20 500x20"},
        {"padding widens the box", "<div id='x' style='width:100px; height:10px; padding: 1px 2px 3px 4px'/>", "x",
         "0,0 106x14"},
        {"percent width", "<div id='x' style='width:50%; height:10px'/>", "x", "0,0 250x10"},
        {"em lengths", "<div id='x' style='font-size: 10px; width:3em; height:2em'/>", "x", "0,0 30x20"},
        {"relative offset keeps the flow",
         "<div id='x' style='position:relative; left:7px; top:3px; height:10px'/><div id='y' style='height:1px'/>",
         "y", "0,10 500x1"},
        {"relative offset moves the box", "<div id='x' style='position:relative; left:7px; top:3px; height:10px'/>",
         "x", "7,3 500x10"},
        {"absolute in the context", "<div id='x' style='position:absolute; left:100px; top:50px; width:10px; height:10px'/>",
         "x", "100,50 10x10"},
        {"absolute from the right and bottom",
         "<div id='x' style='position:absolute; right:24px; bottom:18px; width:100px; height:50px'/>", "x",
         "900,700 100x50"},
        {"absolute in a positioned parent",
         "<div style='position:relative; margin-top: 40px; height: 100px'><div id='x' "
         "style='position:absolute; left:5px; top:6px; width:10px; height:10px'/></div>",
         "x", "5,46 10x10"},
        {"absolute between left and right",
         "<div style='position:relative; width: 300px; height: 100px'><div id='x' "
         "style='position:absolute; left:10px; right:20px; top:0; height:10px'/></div>",
         "x", "10,0 270x10"},
        {"absolute elements leave the flow",
         "<div style='position:absolute; height: 300px'/><div id='x' style='height:10px'/>", "x", "0,0 500x10"},
        {"display none takes no room", "<div style='display:none; height:10px'/><div id='x' style='height:10px'/>", "x",
         "0,0 500x10"},
        {"inline blocks sit side by side",
         "<span id='a' style='display:inline-block; width:100px; height:20px'/><span id='x' "
         "style='display:inline-block; width:50px; height:20px'/>",
         "x", "100,0 50x20"},
        {"inline blocks wrap",
         "<span style='display:inline-block; width:300px; height:20px'/><span id='x' "
         "style='display:inline-block; width:300px; height:20px'/>",
         "x", "0,20 300x20"},
        {"fixed height clips nothing by itself", "<div id='x' style='height:5px'><div style='height:50px'/></div>", "x",
         "0,0 500x5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pml = std::string("<body style='width: 500px'>") + c.body + "</body>";
        ElementDocument* document = Load(pml);
        ASSERT_NE(document, nullptr);
        Element* element = document->GetElementById(c.id);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(BoxText(element), c.box);
        document->Close();
        document->RemoveReference();
    }
}

TEST_F(Layout, TextWrapsAtBlanksAndAligns)
{
    FontFaceHandle* font = FontDatabase::GetFontFaceHandle("DejaVu Sans", false, 20);
    ASSERT_NE(font, nullptr);
    float word = font->GetStringWidth(std::string("word"));
    float space = font->GetGlyph(' ').advance;
    int line = font->GetLineHeight();
    // Guards the sums below: with words of almost no width the third one would fit as well and
    // nothing would wrap.
    ASSERT_GT(word, 10.0f);

    // Room for two words and a blank, not three: the third word starts the second line.
    int width = static_cast<int>(2 * word + space + 1);
    std::string pml = "<body style='font-family: DejaVu Sans; font-size: 20px'><div id='box' style='width: " +
                      std::to_string(width) + "px'>word word word</div></body>";
    ElementDocument* document = Load(pml);
    ASSERT_NE(document, nullptr);
    Element* box = document->GetElementById("box");
    EXPECT_EQ(box->GetClientHeight(), 2.0f * line);
    Element* text = box->GetChild(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetBox().contentHeight, 2.0f * line);
    // The text is as wide as its longest line, two words and a blank, and not as wide as the box.
    EXPECT_NEAR(text->GetBox().contentWidth, 2 * word + space, 1.0f);
    document->Close();
    document->RemoveReference();

    struct Case
    {
        const char* align;
        float left;
    };
    // The word leaves 300 - word free in the box: left uses none of it, center half, right all.
    // The check allows a pixel for rounding.
    const Case cases[] = {{"left", 0.0f}, {"center", std::floor((300 - word) / 2)}, {"right", 300 - word}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        std::string aligned = std::string("<body style='font-family: DejaVu Sans; font-size: 20px'><div id='box' "
                                          "style='width: 300px; text-align: ") +
                              c.align + "'>word</div></body>";
        ElementDocument* doc = Load(aligned);
        ASSERT_NE(doc, nullptr);
        EXPECT_NEAR(doc->GetElementById("box")->GetChild(0)->GetBox().x, c.left, 1.0f);
        doc->Close();
        doc->RemoveReference();
    }
}

TEST_F(Layout, LineBreaksAndBold)
{
    FontFaceHandle* regular = FontDatabase::GetFontFaceHandle("DejaVu Sans", false, 16);
    FontFaceHandle* bold = FontDatabase::GetFontFaceHandle("DejaVu Sans", true, 16);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(regular, bold);
    // The same letters must come out wider, which shows that the bold handle measures with a face
    // of its own.
    EXPECT_GT(bold->GetStringWidth(std::string("Up")), regular->GetStringWidth(std::string("Up")));
    int line = regular->GetLineHeight();

    struct Case
    {
        const char* content;
        int lines;
    };
    // Lines are counted in the regular face's height, so the row with strong also shows that bold
    // runs do not make a line taller. Empty or blank content gives no line and a height of 0.
    const Case cases[] = {
        {"one", 1},
        {"one<br />two", 2},
        {"one<br/>two<br>three", 3},
        {"one<br /><br />two", 3},  // an empty line keeps its height
        {"<strong>Up</strong> : walk<br /><strong>Space</strong> : use", 2},
        {"", 0},
        {"   ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // No font-family is given, so the sums hold as long as the default face has the line
        // height of DejaVu Sans at 16.
        std::string pml = std::string("<body style='font-size: 16px'><div id='box'>") + c.content + "</div></body>";
        ElementDocument* document = Load(pml);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetElementById("box")->GetClientHeight(), static_cast<float>(c.lines * line));
        document->Close();
        document->RemoveReference();
    }
}

TEST_F(Layout, ChangesFromCodeLayOutAgain)
{
    ElementDocument* document = Load("<body><div id='row' style='position: absolute; top: 0; height: 32px'/></body>");
    ASSERT_NE(document, nullptr);
    Element* row = document->GetElementById("row");
    // A Variant without a value is refused even though the unit is valid.
    ASSERT_TRUE(row->SetProperty("top", Property(KIV::Core::Variant(), Property::PX)) == false);
    KIV::Core::Variant top;
    top.Set(-32.0f);
    ASSERT_TRUE(row->SetProperty("top", Property(top, Property::PX)));
    // Setting the property just marks the layout as dirty; the box moves in the Update below.
    EXPECT_TRUE(document->IsLayoutDirty());
    context->Update();
    EXPECT_EQ(row->GetBox().y, -32.0f);
    EXPECT_EQ(row->GetClientHeight(), 32.0f);
    ASSERT_TRUE(row->SetProperty("top", "100px"));
    context->Update();
    EXPECT_EQ(row->GetBox().y, 100.0f);
    EXPECT_FALSE(row->SetProperty("top", "sideways"));
    EXPECT_TRUE(system.Logged("ignored property 'top: sideways'"));
    document->RemoveReference();
}

// A number set from code goes to the style parser as text: a point, whatever the locale.
TEST_F(Layout, NumbersFromCodeIgnoreTheProcessLocale)
{
    // Made before the document is loaded, so that the style in the markup is parsed under the
    // comma locale too.
    KIV::Core::Testing::CommaLocale comma;
    // Fails instead of passing quietly: under a locale with a decimal point the checks below would
    // prove nothing.
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    ElementDocument* document = Load("<body><div id='row' style='position: absolute; top: 0; height: 32px'/></body>");
    ASSERT_NE(document, nullptr);
    Element* row = document->GetElementById("row");
    KIV::Core::Variant top;
    top.Set(12.5f);
    // The two calls cover both directions: a number that must be written out as 12.5 and not 12,5,
    // and a string whose 20.5 must not be cut off at the point.
    ASSERT_TRUE(row->SetProperty("top", Property(top, Property::PX)));
    ASSERT_TRUE(row->SetProperty("height", "20.5px"));
    context->Update();
    EXPECT_EQ(row->GetBox().y, 12.5f);
    EXPECT_EQ(row->GetClientHeight(), 20.5f);
    document->RemoveReference();
}
