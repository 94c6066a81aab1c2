// Font faces through FreeType: loading through the file interface, names, fallback, metrics.
#include "pelvar/core/tests/TestHost.h"

using namespace Pelvar::Testing;

namespace
{

class Fonts : public PelvarTest
{
};

}

TEST_F(Fonts, UsageExample)
{
    // The faces were loaded before the test body began. The two name lookups below need indices 0
    // and 1 to exist, so a wrong count ends the test here.
    ASSERT_EQ(FontDatabase::GetNumFontFaces(), 2);
    EXPECT_EQ(FontDatabase::GetFontFaceName(0), "dejavu sans");
    EXPECT_EQ(FontDatabase::GetFontFaceName(1), "dejavu sans bold");
    // Family names are stored in lower case, as shown above, and the lookup ignores case.
    FontFaceHandle* font = FontDatabase::GetFontFaceHandle("DejaVu Sans", false, 16);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), 16);
    // DejaVu Sans at 16 pixels: a line of 19 pixels with the baseline 15 below its top.
    EXPECT_EQ(font->GetLineHeight(), 19);
    EXPECT_EQ(font->GetBaseline(), 15);
    const GlyphInfo& a = font->GetGlyph('a');
    EXPECT_NEAR(a.advance, 9.8f, 0.2f);
    EXPECT_GT(a.width, 0);
    EXPECT_GE(a.page, 0);
    // The width of a whole string may differ a little from the plain sum of its advances, so two
    // pixels of tolerance are allowed over seven letters.
    float word = font->GetStringWidth(std::string("Settler"));
    float sum = 0.0f;
    for (char c : std::string("Settler")) {
        // The cast turns a char directly into a character code, which works for ASCII text like
        // this. Accented letters take several bytes in UTF-8 and need decoding first.
        sum += font->GetGlyph(static_cast<unsigned short>(c)).advance;
    }
    EXPECT_NEAR(word, sum, 2.0f);
}

TEST_F(Fonts, Selection)
{
    struct Case
    {
        const char* family;
        bool bold;
        bool expectBold;
    };
    // An unknown or empty family falls back to the first face's family, and the bold request is
    // still honoured within it.
    const Case cases[] = {
        {"DejaVu Sans", false, false},
        {"dejavu sans", true, true},
        {"Greyscale Basic", false, false},  // unknown: the first face's family
        {"Greyscale Basic", true, true},
        {"", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        FontFaceHandle* font = FontDatabase::GetFontFaceHandle(c.family, c.bold, 12);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->IsBold(), c.expectBold);
        EXPECT_EQ(font->GetFamily(), "dejavu sans");
    }
    // Sizes are limited to the range 1 to 512 rather than refused: 100000 becomes 512 and -4
    // becomes 1. The unknown family x falls back as in the rows above.
    EXPECT_EQ(FontDatabase::GetFontFaceHandle("x", false, 100000)->GetSize(), 512);
    EXPECT_EQ(FontDatabase::GetFontFaceHandle("x", false, -4)->GetSize(), 1);
}

TEST_F(Fonts, Characters)
{
    FontFaceHandle* font = FontDatabase::GetFontFaceHandle("DejaVu Sans", false, 16);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->GetGlyph(0x00E9).advance, 0.0f);  // é
    EXPECT_GT(font->GetGlyph(0x20AC).advance, 0.0f);  // €
    EXPECT_EQ(font->GetGlyph(' ').width, 0);          // a blank has no pixels, only an advance
    EXPECT_GT(font->GetGlyph(' ').advance, 0.0f);
    // Text the face lacks is drawn as its replacement character, never skipped silently.
    EXPECT_GT(font->GetGlyph(0xE000).advance, 0.0f);
    // The two bytes C3 A9 are UTF-8 for the single code E9, so the string must measure as one
    // glyph and not as two.
    EXPECT_NEAR(font->GetStringWidth(std::string("\xC3\xA9")), font->GetGlyph(0x00E9).advance, 0.01f);
}

TEST_F(Fonts, AtlasPagesAreSizedForTheFace)
{
    // Small faces get small pages; every size up to the largest still finds room for its
    // glyphs, and the page the host is given is the one the glyphs' coordinates index.
    struct Case
    {
        int size;
        int side;
    };
    // The rows sit on both sides of each step: 14 still fits a side of 128 and 15 needs 256; 30
    // still fits 256 and 31 needs 512. From there the side stays at 512, even for the largest
    // size.
    const Case cases[] = {{1, 128}, {14, 128}, {15, 256}, {30, 256}, {31, 512}, {100, 512}, {512, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        FontFaceHandle* font = FontDatabase::GetFontFaceHandle("DejaVu Sans", false, c.size);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetPageSize(), c.side);
        const GlyphInfo& glyph = font->GetGlyph('a');
        // The page number is passed to GetPageTexture below, so a negative one has to end the test
        // first.
        ASSERT_GE(glyph.page, 0);
        // Texture coordinates are fractions of the page side, so multiplying by the side must give
        // back the glyph's pixels. A glyph 10 pixels wide on a 128 page spans 10 / 128 = 0.078125.
        EXPECT_NEAR((glyph.u1 - glyph.u0) * c.side, static_cast<float>(glyph.width), 0.001f);
        EXPECT_NEAR((glyph.v1 - glyph.v0) * c.side, static_cast<float>(glyph.height), 0.001f);
        // Counted just before the request, so that the one extra texture can only come from this
        // call and back() below is the page in question.
        const std::size_t before = render.textures.size();
        ASSERT_NE(font->GetPageTexture(glyph.page), 0u);
        ASSERT_EQ(render.textures.size(), before + 1);
        EXPECT_EQ(render.textures.back().dimensions, Vector2i(c.side, c.side));
    }
}

TEST_F(Fonts, BadFontsAreRefused)
{
    files.Add("fonts/empty.ttf", "");
    files.Add("fonts/text.ttf", "this is not a font");
    struct Case
    {
        const char* path;
        const char* logged;
    };
    const Case cases[] = {
        {"fonts/missing.ttf", "cannot open the font 'fonts/missing.ttf'"},
        {"fonts/empty.ttf", "the font 'fonts/empty.ttf' is empty"},
        {"fonts/text.ttf", "'fonts/text.ttf' is not a font FreeType can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each row, so that a message logged earlier cannot pass for this one.
        system.lines.clear();
        EXPECT_FALSE(FontDatabase::LoadFontFace(c.path));
        EXPECT_TRUE(system.Logged(c.logged));
    }
    // A refused font adds no face, and the files opened on the way to the refusal have been closed
    // again.
    EXPECT_EQ(FontDatabase::GetNumFontFaces(), 2);
    EXPECT_EQ(files.OpenCount(), 0u);
}

TEST_F(Fonts, AHostWithoutTexturesGetsNoTextAndOneLogLine)
{
    // Set before loading, so the refusal is in force from the document's first layout and drawing.
    render.refuseTextures = true;
    ElementDocument* document = Load("<body>text</body>");
    ASSERT_NE(document, nullptr);
    render.Clear();
    // The second frame matters: it would log the failure again if the refusal were not remembered.
    context->Render();
    context->Render();
    // Without a texture the text is left out entirely, not drawn as untextured quads.
    EXPECT_TRUE(render.draws.empty());
    int lines = 0;
    for (const auto& line : system.lines) {
        lines += line.second.find("made no texture") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
    document->RemoveReference();
}
