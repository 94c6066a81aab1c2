// Tables: rows of cells in columns as wide as their widest cell, every cell of a row as tall
// as the row. Text is measured with the real DejaVu Sans.
#include "pelvar/core/tests/TestHost.h"

using namespace Pelvar::Testing;

namespace
{

// Lays out small tables in a headless context and checks cell boxes, drawing order and what table
// elements do outside a table. Each test loads its mark-up through the fixture's Load, which also
// shows the document and runs layout, so boxes can be read straight away. Boxes are found by id
// and compared as text in the form "x,y widthxheight", measured over the padding box. The
// reference that Load returns belongs to the test, which releases it at the end.
class Table : public PelvarTest
{
};

}

TEST_F(Table, UsageExample)
{
    // A score table: fixed cells, one of them taller, rows stacked under each other.
    ElementDocument* document = Load(
        "<pml><head><style>"
        "td { width: 100px; height: 20px; }"
        "#tall { height: 30px; }"
        "tr.odd { background-color: #202020; }"
        "</style></head><body>"
        "<table id='scores'>"
        "<tr class='odd'><td id='a'>Ada</td><td id='b'>120</td></tr>"
        "<tr><td id='c'>Bob</td><td id='tall'>90</td></tr>"
        "</table></body></pml>");
    ASSERT_NE(document, nullptr);
    // The columns add up to 100 + 100 = 200 and the rows to 20 + 30 = 50, since #tall raises the
    // second row.
    EXPECT_EQ(BoxText(document->GetElementById("scores")), "0,0 200x50");
    EXPECT_EQ(BoxText(document->GetElementById("a")), "0,0 100x20");
    EXPECT_EQ(BoxText(document->GetElementById("b")), "100,0 100x20");
    EXPECT_EQ(BoxText(document->GetElementById("tall")), "100,20 100x30");
    // The shorter cell of the second row stretches to the row.
    EXPECT_EQ(BoxText(document->GetElementById("c")), "0,20 100x30");
    document->RemoveReference();
}

TEST_F(Table, Layouts)
{
    struct Case
    {
        const char* name;
        const char* body;  // inside <body style="width: 500px">
        const char* id;
        const char* box;
    };
    // Columns scale in proportion both ways: widths 50 and 100 in a 300px table become 100 and
    // 200, while 800 and 200 in the 500px body shrink to 400 and 100, which puts x at 400. Padding
    // is added to the cell's own size, so 20 x 10 with 2px on each side gives 24 x 14.
    const Case cases[] = {
        {"a table of fixed width shares the room in proportion",
         "<table style='width: 400px'><tr><td id='x' style='width: 100px'/><td style='width: 300px'/></tr>"
         "<tr><td/><td id='y'/></tr></table>",
         "y", "100,0 300x0"},
        {"extra room goes to the columns in proportion",
         "<table style='width: 300px'><tr><td id='x' style='width: 50px'/><td style='width: 100px'/></tr></table>",
         "x", "0,0 100x0"},
        {"too little room shrinks the columns",
         "<table><tr><td style='width: 800px'/><td id='x' style='width: 200px'/></tr></table>", "x", "400,0 100x0"},
        {"row groups are passed through",
         "<table><thead><tr><td style='width: 10px; height: 5px'/></tr></thead>"
         "<tbody><tr><td id='x' style='height: 7px'/></tr></tbody></table>",
         "x", "0,5 10x7"},
        {"padding of a cell is inside its column",
         "<table><tr><td id='x' style='width: 20px; height: 10px; padding: 2px'/></tr></table>", "x",
         "0,0 24x14"},
        {"a row's height is a floor",
         "<table><tr style='height: 40px'><td id='x' style='width: 10px; height: 10px'/></tr></table>", "x",
         "0,0 10x40"},
        {"a shorter row has fewer columns",
         "<table><tr><td style='width: 10px'/><td style='width: 20px'/></tr><tr><td id='x' style='height: 3px'/></tr>"
         "</table>",
         "x", "0,0 10x3"},
        {"blanks and stray elements in a table take no room",
         "<table> <div style='height: 50px'/> <tr> <td id='x' style='width: 5px; height: 5px'/> </tr> </table>", "x",
         "0,0 5x5"},
        {"text sizes a column", "<table><tr><td id='x'>Settler</td><td>1</td></tr></table>", "x", "0,0 53x19"},
        {"an empty table", "<table id='x'/>", "x", "0,0 0x0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementDocument* document = Load(std::string("<body style='width: 500px'>") + c.body + "</body>");
        ASSERT_NE(document, nullptr);
        Element* element = document->GetElementById(c.id);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(BoxText(element), c.box);
        // The rows share one context, so each document is closed as well as released before the
        // next one is loaded.
        document->Close();
        document->RemoveReference();
    }
}

TEST_F(Table, RowsAreDrawnUnderTheirCells)
{
    ElementDocument* document = Load(
        "<body><table><tr style='background-color: #ff0000'>"
        "<td style='width: 10px; height: 10px; background-color: #00ff00'/></tr></table></body>");
    ASSERT_NE(document, nullptr);
    // Drops whatever was recorded so far, so that the count below covers this one Render call.
    render.Clear();
    context->Render();
    // The row's red comes first and the cell's green second, so the cell covers its row. The body
    // and table have no background and add no draws.
    ASSERT_EQ(render.draws.size(), 2u);
    EXPECT_EQ(render.draws[0].vertices[0].colour.red, 255);
    EXPECT_EQ(render.draws[1].vertices[0].colour.green, 255);
    document->RemoveReference();
}

TEST_F(Table, TableCellsOutsideATableAreBlocks)
{
    ElementDocument* document =
        Load("<body style='width: 300px'><td id='x' style='height: 10px'/><tr id='y' style='height: 4px'/></body>");
    ASSERT_NE(document, nullptr);
    // As plain blocks both take the full 300px of the body and stack: y starts at 10, where x
    // ends.
    EXPECT_EQ(BoxText(document->GetElementById("x")), "0,0 300x10");
    EXPECT_EQ(BoxText(document->GetElementById("y")), "0,10 300x4");
    document->RemoveReference();
}
