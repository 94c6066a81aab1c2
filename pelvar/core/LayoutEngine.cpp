// Layout: block boxes stacked in normal flow, absolutely positioned boxes placed in their
// containing block, relative offsets, and inline content broken into lines at blanks. Each
// element's geometry (background quad, glyph quads) is built here and only drawn later.
// Vertical margins do not collapse.
#include "pelvar/core/LayoutEngine.h"

#include "pelvar/core/ComputedStyle.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/ElementState.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/FontFaceHandle.h"
#include "pelvar/core/Geometry.h"
#include "pelvar/core/TextUtilities.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Pelvar::Core
{

namespace
{

// Turns a document's computed styles into boxes and drawable triangles in one recursive walk.
// LayoutBlock settles an element's width and position, LayoutBox fills it through LayoutChildren
// or LayoutTable, and the heights they return move the caller's cursor down. Runs of inline
// children are collected, measured, broken into lines and placed, in that order, as each step
// reads what the one before stored in the items. Absolute elements wait in a list until their
// containing block has its size. A negative height means that the content decides, and side arrays
// run top, right, bottom, left.
bool IsAuto(const StyleValue& value)
{
    return value.unit == StyleValue::NONE || value.unit == StyleValue::KEYWORD;
}

// Turns a length into pixels: 50 percent of a reference of 300 is 150, and 1.5em at a font size of
// 16 is 24. A bare number counts as pixels. A keyword or unset value gives autoValue, so callers
// that must tell auto from 0 ask IsAuto first.
float Resolve(const StyleValue& value, float reference, float fontSize, float autoValue)
{
    switch (value.unit) {
    case StyleValue::PX:
    case StyleValue::NUMBER: return value.number;
    case StyleValue::PERCENT: return reference * value.number / 100.0f;
    case StyleValue::EM: return fontSize * value.number;
    default: return autoValue;
    }
}

bool IsInlineLevel(const Element* element)
{
    ComputedStyle::Display display = StateOf(element).style.display;
    return display == ComputedStyle::Display::Inline || display == ComputedStyle::Display::InlineBlock;
}

ElementGeometry& GeometryOf(std::unique_ptr<ElementGeometry>& geometry)
{
    if (!geometry) {
        geometry = std::make_unique<ElementGeometry>();
    }
    return *geometry;
}

}

// The inline formatting of one run of inline-level children.
struct InlineItem
{
    enum Kind { WORD, SPACE, BREAK, ATOM };
    Kind kind = WORD;
    Element* owner = nullptr;       // the text node (or control) whose geometry gets the glyphs
    FontFaceHandle* font = nullptr;
    std::vector<unsigned short> characters;
    float width = 0.0f;
    float height = 0.0f;            // atoms: the margin box height
    float lineHeight = 0.0f;
    float baseline = 0.0f;          // from the item's top to its baseline
    float x = 0.0f;                 // placed position within the line
};

// One line of a run: items [first, last) and the width they take.
struct InlineLine
{
    std::size_t first = 0;
    std::size_t last = 0;
    float width = 0.0f;
};

// Lives for one Layout call, so measuredColumns cannot outlast the styles and content it was
// measured from. LayoutBox may run more than once for an element during the pass; the last run is
// the one that counts.
class LayoutPass
{
public:
    explicit LayoutPass(const Vector2i& viewport) : viewport(viewport) {}

    // An absolute element put aside during normal flow. staticX and staticY are where the flow
    // stood at that point, used on an axis where neither offset is set.
    struct Absolute
    {
        Element* element;
        float staticX;
        float staticY;
    };

    struct Block
    {
        float x, y, width, height;  // the containing block's padding box
    };

    void LayoutDocument(ElementDocument* document);

private:
    float LayoutBlock(Element* element, float x, float y, float availableWidth, float containingHeight,
                      std::vector<Absolute>& absolutes);
    void LayoutBox(Element* element, float boxX, float boxY, float width, float height, float containingHeight,
                   std::vector<Absolute>& absolutes);
    void LayoutAbsolute(const Absolute& absolute, const Block& block);
    float LayoutChildren(Element* element, float x, float y, float width, float height,
                         std::vector<Absolute>& absolutes);
    float LayoutInline(Element* container, const std::vector<Element*>& run, float x, float y, float width,
                       std::vector<Absolute>& absolutes);
    void CollectRun(Element* container, const std::vector<Element*>& run, std::vector<InlineItem>& items);
    void MeasureAtoms(std::vector<InlineItem>& items, float width, std::vector<Absolute>& absolutes);
    std::vector<InlineLine> BreakLines(std::vector<InlineItem>& items, float width);
    float PlaceLine(Element* container, std::vector<InlineItem>& items, const InlineLine& line, float x, float top,
                    float width, std::vector<Absolute>& absolutes);
    void AddGlyphs(const InlineItem& item, float x, float baselineY);
    void GrowTextBox(Box& box, float x, float y, float width, float height);
    void CollectItems(Element* element, std::vector<InlineItem>& items);
    void AddText(Element* owner, const ComputedStyle& style, const String& text, std::vector<InlineItem>& items);
    float PreferredWidth(Element* element);
    float LayoutTable(Element* table, float x, float y, float width, std::vector<Absolute>& absolutes);
    void CollectTable(Element* table, std::vector<Element*>& rows, std::vector<std::vector<Element*>>& cells);
    std::vector<float> ColumnWidths(const std::vector<std::vector<Element*>>& cells);
    float CellOuterWidth(Element* cell);
    float ImageWidth(Element* element, const Vector2f& natural);
    void ClearSubtree(Element* element);
    void FinishInlineBoxes(Element* element);
    void Resolved(Element* element, float reference, float margin[4], float padding[4]);

    Vector2i viewport;
    // Column widths measured this pass: a table without a width is measured for its own width
    // and then laid out with the same columns.
    std::map<const Element*, std::vector<float>> measuredColumns;
};

// Font sizes are rounded to whole pixels: 15.5 asks for 16 and 15.4 for 15. The result is null
// while no face is loaded.
FontFaceHandle* LayoutEngine::GetFont(const ComputedStyle& style)
{
    return FontDatabase::GetFontFaceHandle(style.fontFamily, style.bold, static_cast<int>(style.fontSize + 0.5f));
}

// A bare number is a multiple of the font size here, not pixels, so Resolve would not do: 1.5 at
// size 16 gives 24, as do 1.5em and 150 percent. Without a font, the natural height is 1.2 times
// the size.
float LayoutEngine::GetLineHeight(const ComputedStyle& style, FontFaceHandle* font)
{
    float natural = font != nullptr ? static_cast<float>(font->GetLineHeight()) : style.fontSize * 1.2f;
    switch (style.lineHeight.unit) {
    case StyleValue::NUMBER: return style.lineHeight.number * style.fontSize;
    case StyleValue::PX: return style.lineHeight.number;
    case StyleValue::EM: return style.lineHeight.number * style.fontSize;
    case StyleValue::PERCENT: return style.lineHeight.number * style.fontSize / 100.0f;
    default: return natural;
    }
}

void LayoutEngine::Layout(ElementDocument* document, const Vector2i& viewport)
{
    LayoutPass pass(viewport);
    pass.LayoutDocument(document);
}

// Percentages on all four sides, top and bottom included, are taken of the one reference; the
// measuring methods pass 0, which drops them. An auto margin counts as 0 and a margin may be
// negative, but padding is held at 0 or more.
void LayoutPass::Resolved(Element* element, float reference, float margin[4], float padding[4])
{
    const ComputedStyle& style = StateOf(element).style;
    for (int side = 0; side < 4; ++side) {
        margin[side] = Resolve(style.margin[side], reference, style.fontSize, 0.0f);
        padding[side] = std::max(0.0f, Resolve(style.padding[side], reference, style.fontSize, 0.0f));
    }
}

// Needed for parts that are not laid out: their boxes and triangles from an earlier pass would
// otherwise still be there.
void LayoutPass::ClearSubtree(Element* element)
{
    std::vector<Element*> pending{element};
    while (!pending.empty()) {
        ElementState& state = StateOf(pending.back());
        pending.pop_back();
        if (state.geometry) {
            state.geometry->Clear();
        }
        state.box = Box();
        for (const KIV::Core::Reference<Element>& heldChild : state.children) {
            Element* child = heldChild.Get();
            pending.push_back(child);
        }
    }
}

// An absolute document is placed in the viewport by its own offsets; one in normal flow starts at
// the top left, and absolute elements left over from it are placed afterwards. The dirty flag is
// cleared and the version counted up for a hidden document too.
void LayoutPass::LayoutDocument(ElementDocument* document)
{
    std::vector<Absolute> absolutes;
    const ComputedStyle& style = StateOf(document).style;
    float width = static_cast<float>(viewport.x);
    float height = static_cast<float>(viewport.y);
    if (style.display == ComputedStyle::Display::None) {
        ClearSubtree(document);
    } else if (style.position == ComputedStyle::Position::Absolute) {
        LayoutAbsolute(Absolute{document, 0.0f, 0.0f}, Block{0.0f, 0.0f, width, height});
    } else {
        LayoutBlock(document, 0.0f, 0.0f, width, height, absolutes);
        // A document in normal flow places its absolute elements in the whole context.
        for (const Absolute& absolute : absolutes) {
            LayoutAbsolute(absolute, Block{0.0f, 0.0f, width, height});
        }
    }
    DocumentState& state = DocumentStateOf(document);
    state.layoutDirty = false;
    ++state.layoutVersion;  // the geometry drawn from has been rebuilt
}

// Places a block in normal flow and returns the height of its margin box, which the caller adds to
// its cursor. x and y are the corner of that margin box; LayoutBox gets the corner of the padding
// box.
float LayoutPass::LayoutBlock(Element* element, float x, float y, float availableWidth, float containingHeight,
                              std::vector<Absolute>& absolutes)
{
    const ComputedStyle& style = StateOf(element).style;
    float margin[4], padding[4];
    Resolved(element, availableWidth, margin, padding);
    float width;
    if (!IsAuto(style.width)) {
        width = std::max(0.0f, Resolve(style.width, availableWidth, style.fontSize, 0.0f));
        // Auto margins on both sides centre a box of set width: with 400 available, a width of 200
        // and 10 of padding per side, 180 is free and each margin gets 90. A box wider than its
        // container has nothing free and starts at the left.
        if (style.margin[1].IsKeyword("auto") && style.margin[3].IsKeyword("auto")) {
            float free = availableWidth - width - padding[1] - padding[3];
            margin[1] = margin[3] = std::max(0.0f, free / 2.0f);
        }
    } else {
        width = std::max(0.0f, availableWidth - margin[1] - margin[3] - padding[1] - padding[3]);
        TextureHandle texture = 0;
        Vector2f natural;
        if (style.display == ComputedStyle::Display::Table) {
            // A table without a width is as wide as its columns want, up to the room there is.
            width = std::min(width, PreferredWidth(element));
        } else if (element->GetImage(texture, natural)) {
            width = std::min(width, ImageWidth(element, natural));
        }
    }
    // A percentage height needs a container of known height. In one whose height comes from its
    // own content (containingHeight below 0) it is treated as auto.
    float height = -1.0f;
    if (!IsAuto(style.height) && (style.height.unit != StyleValue::PERCENT || containingHeight >= 0.0f)) {
        height = std::max(0.0f, Resolve(style.height, containingHeight, style.fontSize, 0.0f));
    }
    float boxX = x + margin[3];
    float boxY = y + margin[0];
    // left wins over right and top over bottom when both are set.
    if (style.position == ComputedStyle::Position::Relative) {
        if (!IsAuto(style.left)) {
            boxX += Resolve(style.left, availableWidth, style.fontSize, 0.0f);
        } else if (!IsAuto(style.right)) {
            boxX -= Resolve(style.right, availableWidth, style.fontSize, 0.0f);
        }
        if (!IsAuto(style.top)) {
            boxY += Resolve(style.top, containingHeight, style.fontSize, 0.0f);
        } else if (!IsAuto(style.bottom)) {
            boxY -= Resolve(style.bottom, containingHeight, style.fontSize, 0.0f);
        }
    }
    LayoutBox(element, boxX, boxY, width, height, containingHeight, absolutes);
    // Following siblings see the element where normal flow put it, relative offset or not.
    return margin[0] + StateOf(element).box.GetPaddingHeight() + margin[2];
}

// Lays out an element whose corner and content width are settled; boxX and boxY are the padding
// box's corner, margins already applied. A repeated call writes the box afresh and clears the
// geometry, so measuring first and placing later does not double the element's own quads.
void LayoutPass::LayoutBox(Element* element, float boxX, float boxY, float width, float height,
                           float containingHeight, std::vector<Absolute>& absolutes)
{
    const ComputedStyle& style = StateOf(element).style;
    Box& box = StateOf(element).box;
    float margin[4], padding[4];
    Resolved(element, width, margin, padding);
    box.x = boxX;
    box.y = boxY;
    std::copy(margin, margin + 4, box.margin);
    std::copy(padding, padding + 4, box.padding);
    box.contentWidth = width;
    box.contentHeight = height >= 0.0f ? height : 0.0f;
    ElementGeometry& geometry = GeometryOf(StateOf(element).geometry);
    geometry.Clear();
    (void)containingHeight;

    // Positioned elements are the containing block of their absolute descendants.
    std::vector<Absolute> own;
    bool positioned = style.IsPositioned();
    // An element that is not positioned hands its absolute descendants on to the caller's list, up
    // to the nearest positioned ancestor.
    std::vector<Absolute>& list = positioned ? own : absolutes;
    TextureHandle image = 0;
    Vector2f natural;
    const bool isImage = element->GetImage(image, natural);
    // The content is laid out before the background quad is made, since an auto height is known
    // only after it.
    float contentHeight = style.display == ComputedStyle::Display::Table
                              ? LayoutTable(element, box.GetContentX(), box.GetContentY(), width, list)
                              : LayoutChildren(element, box.GetContentX(), box.GetContentY(), width, height, list);
    // An image of 200 by 100 given a width of 100 becomes 50 high, which replaces the height the
    // children took. A natural width of 0 has no proportions, so the natural height is used.
    if (isImage) {
        // The height follows the width in the image's proportions unless it is set.
        contentHeight = natural.x > 0.0f ? natural.y * width / natural.x : natural.y;
    }
    StateOf(element).contentExtent = contentHeight + padding[0] + padding[2];
    if (height < 0.0f) {
        box.contentHeight = contentHeight;
    }
    if (style.backgroundColour.alpha > 0) {
        // The background goes first among the element's batches so that its text covers it.
        std::vector<GeometryBatch> batches;
        // What is here already comes from the element's own text, such as a control's, because
        // text nodes keep their glyphs in their own geometry. It is taken out and put back after
        // the background batch.
        batches.swap(geometry.batches);
        geometry.GetBatch(nullptr, -1, 0).AddQuad(box.x, box.y, box.GetPaddingWidth(), box.GetPaddingHeight(),
                                                  style.backgroundColour);
        for (GeometryBatch& batch : batches) {
            geometry.batches.push_back(std::move(batch));
        }
    }
    if (isImage && image != 0) {
        geometry.GetBatch(nullptr, -1, image)
            .AddQuad(box.GetContentX(), box.GetContentY(), box.contentWidth, box.contentHeight, Colourb(), 0.0f, 0.0f,
                     1.0f, 1.0f);
    }
    // Done last: bottom offsets and percentage heights of the absolute elements need this box's
    // final height.
    if (positioned) {
        Block block{box.x, box.y, box.GetPaddingWidth(), box.GetPaddingHeight()};
        for (const Absolute& absolute : own) {
            LayoutAbsolute(absolute, block);
        }
    }
}

// On each axis, set sizes come first and two offsets stretch an auto size: in a block 300 wide,
// left 20, right 30 and 10 of margins and padding leave a width of 240. Otherwise the width
// shrinks to the content, within the room left, and the height follows the content.
void LayoutPass::LayoutAbsolute(const Absolute& absolute, const Block& block)
{
    Element* element = absolute.element;
    const ComputedStyle& style = StateOf(element).style;
    float margin[4], padding[4];
    Resolved(element, block.width, margin, padding);
    float fs = style.fontSize;
    bool hasLeft = !IsAuto(style.left), hasRight = !IsAuto(style.right);
    bool hasTop = !IsAuto(style.top), hasBottom = !IsAuto(style.bottom);
    float left = Resolve(style.left, block.width, fs, 0.0f);
    float right = Resolve(style.right, block.width, fs, 0.0f);
    float top = Resolve(style.top, block.height, fs, 0.0f);
    float bottom = Resolve(style.bottom, block.height, fs, 0.0f);
    float horizontal = margin[1] + margin[3] + padding[1] + padding[3];
    float vertical = margin[0] + margin[2] + padding[0] + padding[2];
    float width;
    if (!IsAuto(style.width)) {
        width = Resolve(style.width, block.width, fs, 0.0f);
    } else if (hasLeft && hasRight) {
        width = block.width - left - right - horizontal;
    } else {
        width = std::min(PreferredWidth(element), block.width - (hasLeft ? left : 0.0f) - horizontal);
    }
    width = std::max(0.0f, width);
    float height = -1.0f;
    if (!IsAuto(style.height)) {
        height = std::max(0.0f, Resolve(style.height, block.height, fs, 0.0f));
    } else if (hasTop && hasBottom) {
        height = std::max(0.0f, block.height - top - bottom - vertical);
    }
    // left wins when both are set. From the right, offset, margin and padding box are taken off
    // the far edge: in a block of 300 at 0, right 30 and a content width of 100 with 10 of padding
    // in all give x = 160. With neither, the element stays where the flow had reached.
    float x = hasLeft    ? block.x + left + margin[3]
              : hasRight ? block.x + block.width - right - margin[1] - (width + padding[1] + padding[3])
                         : absolute.staticX + margin[3];
    std::vector<Absolute> unused;
    // Boxes and quads hold final coordinates and are not shifted afterwards, so the layout is done
    // twice: the first, at y = 0, is for the height alone, and the LayoutBox at the end places
    // everything.
    if (!hasTop && hasBottom && height < 0.0f) {
        // The bottom edge is fixed and the height comes from the content: measure, then place.
        LayoutBox(element, x, 0.0f, width, -1.0f, block.height, unused);
        height = StateOf(element).box.contentHeight;
        unused.clear();
    }
    float y = hasTop      ? block.y + top + margin[0]
              : hasBottom ? block.y + block.height - bottom - margin[2] - (height + padding[0] + padding[2])
                          : absolute.staticY + margin[0];
    LayoutBox(element, x, y, width, height, block.height, unused);
}

// Stacks block children downwards and gathers neighbouring inline ones into runs, which are placed
// when a block or the end is reached. Returns the height taken. A height below 0 is passed on to
// the block children and makes their percentage heights auto.
float LayoutPass::LayoutChildren(Element* element, float x, float y, float width, float height,
                                 std::vector<Absolute>& absolutes)
{
    float cursor = y;
    std::vector<Element*> run;
    // Has to run before a block is laid out, so that the inline content ahead of it stays above
    // it.
    auto flush = [&]() {
        if (!run.empty()) {
            cursor += LayoutInline(element, run, x, cursor, width, absolutes);
            run.clear();
        }
    };
    String intrinsic;
    if (element->GetIntrinsicText(intrinsic)) {
        run.push_back(element);  // the control itself stands for its text
    }
    for (const KIV::Core::Reference<Element>& heldChild : StateOf(element).children) {
        Element* child = heldChild.Get();
        const ComputedStyle& style = StateOf(child).style;
        // Hidden children are skipped without flushing, so text on both sides of one stays in the
        // same run.
        if (style.display == ComputedStyle::Display::None) {
            ClearSubtree(child);
            continue;
        }
        if (style.position == ComputedStyle::Position::Absolute) {
            // The run is not flushed here, so text before and after the element flows on as one.
            // The static position is the top of the pending run, not the point reached within the
            // line.
            absolutes.push_back(Absolute{child, x, cursor});
            continue;
        }
        if (IsInlineLevel(child)) {
            run.push_back(child);
            continue;
        }
        flush();
        cursor += LayoutBlock(child, x, cursor, width, height, absolutes);
    }
    flush();
    return cursor - y;
}

// Cuts text into WORD and SPACE items that share font, line height and baseline. The baseline
// centres the font in the line: a natural height of 20 in a line height of 30 adds 5 above, so a
// font baseline of 16 becomes 21.
void LayoutPass::AddText(Element* owner, const ComputedStyle& style, const String& text,
                         std::vector<InlineItem>& items)
{
    FontFaceHandle* font = LayoutEngine::GetFont(style);
    float lineHeight = LayoutEngine::GetLineHeight(style, font);
    float natural = font != nullptr ? static_cast<float>(font->GetLineHeight()) : lineHeight;
    float baseline = (font != nullptr ? static_cast<float>(font->GetBaseline()) : style.fontSize) +
                     (lineHeight - natural) / 2.0f;
    std::vector<unsigned short> characters;
    DecodeUTF8(std::string(text.CString(), text.Length()), characters);
    InlineItem word;
    word.kind = InlineItem::WORD;
    word.owner = owner;
    word.font = font;
    word.lineHeight = lineHeight;
    word.baseline = baseline;
    if (owner->DrawsIntrinsicText()) {
        // One item, blanks and all, even when empty: the control's line is never broken and
        // keeps its height without text.
        word.characters = std::move(characters);
        word.width = font != nullptr ? font->GetStringWidth(word.characters) : 0.0f;
        items.push_back(std::move(word));
        return;
    }
    // Stores a copy of word and empties its characters, so the same object, with owner and metrics
    // filled in, starts the next word. Does nothing between two blanks in a row.
    auto finishWord = [&]() {
        if (!word.characters.empty()) {
            word.width = font != nullptr ? font->GetStringWidth(word.characters) : 0.0f;
            items.push_back(word);
            word.characters.clear();
        }
    };
    for (unsigned short c : characters) {
        // Each blank becomes an item of its own and BreakLines collapses them later. A no-break
        // space is not in the list, so it stays inside its word.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            finishWord();
            InlineItem space = word;
            space.kind = InlineItem::SPACE;
            space.width = font != nullptr ? font->GetGlyph(' ').advance : style.fontSize / 4.0f;
            items.push_back(space);
        } else {
            word.characters.push_back(c);
        }
    }
    finishWord();
}

// Flattens an inline subtree into one list of items, in document order, so that lines are broken
// regardless of nesting. It also resets the boxes and geometry of the text nodes and inline
// elements it passes, so a measuring call wipes earlier results and has to come before the final
// layout.
void LayoutPass::CollectItems(Element* element, std::vector<InlineItem>& items)
{
    ElementState& state = StateOf(element);
    if (ElementText* text = dynamic_cast<ElementText*>(element)) {
        GeometryOf(state.geometry).Clear();
        state.box = Box();
        AddText(element, state.style, text->GetText(), items);
        return;
    }
    if (state.style.display == ComputedStyle::Display::None) {
        ClearSubtree(element);
        return;
    }
    // The item carries its own font metrics, so that a line holding nothing else still has a
    // height.
    if (state.tag == "br") {
        InlineItem item;
        item.kind = InlineItem::BREAK;
        item.owner = element;
        FontFaceHandle* font = LayoutEngine::GetFont(state.style);
        item.lineHeight = LayoutEngine::GetLineHeight(state.style, font);
        item.baseline = font != nullptr ? static_cast<float>(font->GetBaseline()) : item.lineHeight;
        items.push_back(item);
        return;
    }
    // An inline block is a single unbreakable item; its children are left to LayoutBox, and its
    // size is not known until MeasureAtoms.
    if (state.style.display == ComputedStyle::Display::InlineBlock) {
        InlineItem item;
        item.kind = InlineItem::ATOM;
        item.owner = element;
        items.push_back(item);
        return;
    }
    GeometryOf(state.geometry).Clear();
    state.box = Box();
    String intrinsic;
    if (element->GetIntrinsicText(intrinsic)) {
        AddText(element, state.style, intrinsic, items);
    }
    for (const KIV::Core::Reference<Element>& heldChild : state.children) {
        Element* child = heldChild.Get();
        if (StateOf(child).style.position == ComputedStyle::Position::Absolute) {
            continue;
        }
        CollectItems(child, items);
    }
}

// Returns the height of the run's lines together. MeasureAtoms has to come before BreakLines,
// which needs the width of each item, and inline boxes are finished last, because they are built
// from the boxes PlaceLine grew.
float LayoutPass::LayoutInline(Element* container, const std::vector<Element*>& run, float x, float y, float width,
                               std::vector<Absolute>& absolutes)
{
    std::vector<InlineItem> items;
    CollectRun(container, run, items);
    MeasureAtoms(items, width, absolutes);
    std::vector<InlineLine> lines = BreakLines(items, width);
    float top = y;
    for (const InlineLine& line : lines) {
        top += PlaceLine(container, items, line, x, top, width, absolutes);
    }
    for (Element* element : run) {
        if (element != container) {
            FinishInlineBoxes(element);
        }
    }
    return top - y;
}

// The container in its own run stands for its intrinsic text. It must not go through CollectItems,
// which could take it for an atom or reset the box LayoutBox is filling.
void LayoutPass::CollectRun(Element* container, const std::vector<Element*>& run, std::vector<InlineItem>& items)
{
    for (Element* element : run) {
        if (element == container) {
            String intrinsic;
            container->GetIntrinsicText(intrinsic);
            AddText(container, StateOf(container).style, intrinsic, items);
        } else {
            CollectItems(element, items);
        }
    }
}

// Atoms (inline blocks) are laid out before the lines are broken: their margin box is their
// size on the line.
void LayoutPass::MeasureAtoms(std::vector<InlineItem>& items, float width, std::vector<Absolute>& absolutes)
{
    for (InlineItem& item : items) {
        if (item.kind != InlineItem::ATOM) {
            continue;
        }
        Element* atom = item.owner;
        const ComputedStyle& style = StateOf(atom).style;
        float margin[4], padding[4];
        Resolved(atom, width, margin, padding);
        // An auto width shrinks to the content, up to the width of the line: text wanting 250 in a
        // line of 200 gets 200 and wraps inside.
        float contentWidth = !IsAuto(style.width) ? Resolve(style.width, width, style.fontSize, 0.0f)
                                                  : std::min(PreferredWidth(atom), width);
        // The position (0, 0) is provisional: this layout is for the size, and PlaceLine repeats
        // it once the line is known.
        LayoutBox(atom, 0.0f, 0.0f, std::max(0.0f, contentWidth),
                  IsAuto(style.height) ? -1.0f : Resolve(style.height, 0.0f, style.fontSize, 0.0f), -1.0f, absolutes);
        item.width = margin[1] + margin[3] + StateOf(atom).box.GetPaddingWidth();
        item.height = margin[0] + margin[2] + StateOf(atom).box.GetPaddingHeight();
        item.lineHeight = item.height;
        // With its baseline at its full height, an atom stands on the line's baseline with the
        // bottom of its margin box.
        item.baseline = item.height;
    }
}

// Gives each item its x on its line and cuts the items into lines no wider than width (a
// single item wider than that gets a line of its own). Blanks collapse to one between
// items and vanish at the start of a line and before a break: such blanks get width -1.
std::vector<InlineLine> LayoutPass::BreakLines(std::vector<InlineItem>& items, float width)
{
    std::vector<InlineLine> lines;
    InlineLine line;
    // A blank is held back here and counted when something follows it on the line, so line.width
    // leaves out a blank at the end and centred or right-aligned text is not shifted by it.
    bool pendingSpace = false;
    float pen = 0.0f;
    bool lineHasContent = false;
    auto finishLine = [&](std::size_t end) {
        line.last = end;
        line.width = pen;
        lines.push_back(line);
        line = InlineLine();
        line.first = end;
        pen = 0.0f;
        pendingSpace = false;
        lineHasContent = false;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        InlineItem& item = items[i];
        if (item.kind == InlineItem::SPACE) {
            if (lineHasContent && !pendingSpace) {
                pendingSpace = true;
                item.x = pen;
            } else {
                item.width = -1.0f;  // collapsed: never drawn, never counted
            }
            continue;
        }
        if (item.kind == InlineItem::BREAK) {
            // The break belongs to the line it ends, so the next line starts after it; two breaks
            // in a row make a line holding a break alone.
            finishLine(i + 1);
            continue;
        }
        float spaceWidth = 0.0f;
        if (pendingSpace) {
            for (std::size_t j = i; j-- > line.first;) {
                if (items[j].kind == InlineItem::SPACE && items[j].width >= 0.0f) {
                    spaceWidth = items[j].width;
                    break;
                }
            }
        }
        // With a width of 100, a word of 60, a blank of 5 and a word of 35 make 100 and still fit;
        // a second word of 40 makes 105 and moves to the next line. Without the check for content,
        // an item wider than the line would leave an empty line ahead of it.
        if (lineHasContent && pen + spaceWidth + item.width > width) {
            // The blank before the break disappears with it.
            for (std::size_t j = i; j-- > line.first;) {
                if (items[j].kind == InlineItem::SPACE) {
                    items[j].width = -1.0f;
                }
                if (items[j].kind != InlineItem::SPACE) {
                    break;
                }
            }
            finishLine(i);
            spaceWidth = 0.0f;
        }
        pen += spaceWidth;
        item.x = pen;
        pen += item.width;
        lineHasContent = true;
        pendingSpace = false;
    }
    // Takes the items after the last break or wrap. A run that ends in a break leaves none, so no
    // empty line is added.
    if (line.first < items.size()) {
        finishLine(items.size());
    }
    return lines;
}

// Places one line with its top at top: atoms are laid out where they stand, words become
// glyph quads of their owners. Returns the line's height.
float LayoutPass::PlaceLine(Element* container, std::vector<InlineItem>& items, const InlineLine& line, float x,
                            float top, float width, std::vector<Absolute>& absolutes)
{
    // Items share a baseline, so the line takes the largest part above it plus the largest part
    // below: an item 16 high with its baseline at 12 and one 18 high with its baseline at 10 leave
    // 4 and 8 below, for a height of 12 + 8 = 20.
    float ascent = 0.0f, descent = 0.0f;
    bool any = false;
    for (std::size_t k = line.first; k < line.last; ++k) {
        const InlineItem& item = items[k];
        if (item.kind == InlineItem::SPACE) {
            continue;
        }
        ascent = std::max(ascent, item.baseline);
        descent = std::max(descent, item.lineHeight - item.baseline);
        any = true;
    }
    if (!any) {
        // A line of nothing but a break (two breaks in a row) is as tall as its text.
        if (line.last > line.first && items[line.last - 1].kind == InlineItem::BREAK) {
            return items[line.last - 1].lineHeight;
        }
        return 0.0f;
    }
    const ComputedStyle& containerStyle = StateOf(container).style;
    float offset = 0.0f;
    if (containerStyle.textAlign == ComputedStyle::TextAlign::Centre) {
        offset = std::floor((width - line.width) / 2.0f);
    } else if (containerStyle.textAlign == ComputedStyle::TextAlign::Right) {
        offset = width - line.width;
    }
    // The baseline is rounded to a whole pixel for the glyph bitmaps; the height returned is not,
    // so rounding does not add up from line to line.
    float baselineY = std::round(top + ascent);
    for (std::size_t k = line.first; k < line.last; ++k) {
        InlineItem& item = items[k];
        float itemX = x + offset + item.x;
        if (item.kind == InlineItem::ATOM) {
            Element* atom = item.owner;
            const ElementState& state = StateOf(atom);
            float margin[4], padding[4];
            Resolved(atom, width, margin, padding);
            // Repeats the layout of MeasureAtoms at the final position with the measured content
            // width. Taking item.height off the baseline puts the bottom of the margin box on it.
            // An auto height is passed as -1 again, so percentage heights of the children come out
            // as before.
            LayoutBox(atom, itemX + margin[3], baselineY - item.height + margin[0], state.box.contentWidth,
                      IsAuto(state.style.height) ? -1.0f : state.box.contentHeight, -1.0f, absolutes);
            continue;
        }
        if (item.kind != InlineItem::WORD || item.font == nullptr || item.owner->DrawsIntrinsicText()) {
            continue;
        }
        AddGlyphs(item, itemX, baselineY);
        if (dynamic_cast<ElementText*>(item.owner) != nullptr) {
            GrowTextBox(StateOf(item.owner).box, itemX, baselineY - item.baseline, item.width, item.lineHeight);
        }
    }
    return ascent + descent;
}

// A word's glyphs go into its owner's geometry, one batch per atlas page.
void LayoutPass::AddGlyphs(const InlineItem& item, float x, float baselineY)
{
    ElementState& owner = StateOf(item.owner);
    ElementGeometry& geometry = GeometryOf(owner.geometry);
    // The start is rounded once per word; the pen then moves by kerning and advances as
    // GetStringWidth adds them up, so a word takes the width its line was broken with.
    float penX = std::round(x);
    unsigned short previous = 0;
    for (unsigned short c : item.characters) {
        if (previous != 0) {
            penX += item.font->GetKerning(previous, c);
        }
        const GlyphInfo& glyph = item.font->GetGlyph(c);
        if (glyph.page >= 0 && glyph.width > 0 && glyph.height > 0) {
            // The batch names the font and page and leaves the texture at 0, because the page's
            // texture may be remade when later glyphs join it.
            geometry.GetBatch(item.font, glyph.page, 0)
                .AddQuad(penX + glyph.left, baselineY - glyph.top, static_cast<float>(glyph.width),
                         static_cast<float>(glyph.height), owner.style.colour, glyph.u0, glyph.v0, glyph.u1, glyph.v1);
        }
        penX += glyph.advance;
        previous = c;
    }
}

// A text node's box grows to hold every word it placed.
void LayoutPass::GrowTextBox(Box& box, float x, float y, float width, float height)
{
    // A box without size means no word has been placed yet, which relies on CollectItems having
    // reset it. Later words widen it: 30 by 20 at (10, 0) joined by 50 by 20 at (10, 20) makes 50
    // by 40.
    if (box.contentWidth == 0.0f && box.contentHeight == 0.0f) {
        box.x = x;
        box.y = y;
        box.contentWidth = width;
        box.contentHeight = height;
        return;
    }
    float right = std::max(box.x + box.contentWidth, x + width);
    float bottom = std::max(box.y + box.contentHeight, y + height);
    box.x = std::min(box.x, x);
    box.y = std::min(box.y, y);
    box.contentWidth = right - box.x;
    box.contentHeight = bottom - box.y;
}

// Works from the innermost elements outwards, since a parent reads the boxes its children have
// just been given. Text nodes have theirs from PlaceLine and inline blocks from LayoutBox, so both
// are left as they are.
void LayoutPass::FinishInlineBoxes(Element* element)
{
    // An inline element's box is the union of what its children placed.
    if (dynamic_cast<ElementText*>(element) != nullptr ||
        StateOf(element).style.display != ComputedStyle::Display::Inline) {
        return;
    }
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (const KIV::Core::Reference<Element>& heldChild : StateOf(element).children) {
        Element* child = heldChild.Get();
        FinishInlineBoxes(child);
        const Box& box = StateOf(child).box;
        if (box.GetPaddingWidth() <= 0.0f && box.GetPaddingHeight() <= 0.0f) {
            continue;
        }
        // The first child with a size sets all four edges; starting from 0 would pull the union
        // towards the viewport's corner.
        if (!any) {
            left = box.x;
            top = box.y;
            right = box.x + box.GetPaddingWidth();
            bottom = box.y + box.GetPaddingHeight();
            any = true;
        } else {
            left = std::min(left, box.x);
            top = std::min(top, box.y);
            right = std::max(right, box.x + box.GetPaddingWidth());
            bottom = std::max(bottom, box.y + box.GetPaddingHeight());
        }
    }
    ElementState& state = StateOf(element);
    if (!state.geometry || state.geometry->batches.empty()) {
        Box box;
        box.x = left;
        box.y = top;
        box.contentWidth = right - left;
        box.contentHeight = bottom - top;
        state.box = box;
    }
}

// The result leaves out the element's own margins and padding, and percentages are taken of 0, as
// there is no container width to go by yet. Measuring resets boxes and geometry below the element
// through CollectItems, so it has to come before the element's LayoutBox.
float LayoutPass::PreferredWidth(Element* element)
{
    // The width the content takes without any wrapping: the widest forced line or block.
    const ComputedStyle& style = StateOf(element).style;
    TextureHandle texture = 0;
    Vector2f natural;
    if (element->GetImage(texture, natural)) {
        return std::ceil(ImageWidth(element, natural));
    }
    if (style.display == ComputedStyle::Display::Table) {
        std::vector<Element*> rows;
        std::vector<std::vector<Element*>> cells;
        CollectTable(element, rows, cells);
        // Kept for LayoutTable. The reference survives the nested tables measured inside
        // ColumnWidths, because a map does not move its elements when others are added.
        std::vector<float>& columns = measuredColumns[element];
        columns = ColumnWidths(cells);
        float total = 0.0f;
        for (float column : columns) {
            total += column;
        }
        return std::ceil(total);
    }
    float widest = 0.0f;
    float line = 0.0f;
    std::vector<InlineItem> items;
    String intrinsic;
    if (element->GetIntrinsicText(intrinsic)) {
        AddText(element, style, intrinsic, items);
    }
    // Adds up the items gathered so far as BreakLines would with unlimited room: blanks collapse
    // to one and count when something follows. Two words of 20 with two blanks of 5 between them
    // make 45.
    auto flushItems = [&]() {
        bool content = false;
        float pending = 0.0f;
        for (const InlineItem& item : items) {
            if (item.kind == InlineItem::BREAK) {
                widest = std::max(widest, line);
                line = 0.0f;
                content = false;
                pending = 0.0f;
            } else if (item.kind == InlineItem::SPACE) {
                pending = content ? item.width : 0.0f;
            } else {
                float itemWidth = item.width;
                if (item.kind == InlineItem::ATOM) {
                    float margin[4], padding[4];
                    Resolved(item.owner, 0.0f, margin, padding);
                    const ComputedStyle& atomStyle = StateOf(item.owner).style;
                    itemWidth = (!IsAuto(atomStyle.width) ? Resolve(atomStyle.width, 0.0f, atomStyle.fontSize, 0.0f)
                                                          : PreferredWidth(item.owner)) +
                                margin[1] + margin[3] + padding[1] + padding[3];
                }
                line += pending + itemWidth;
                pending = 0.0f;
                content = true;
            }
        }
        widest = std::max(widest, line);
        line = 0.0f;
        items.clear();
    };
    for (const KIV::Core::Reference<Element>& heldChild : StateOf(element).children) {
        Element* child = heldChild.Get();
        const ComputedStyle& childStyle = StateOf(child).style;
        if (childStyle.display == ComputedStyle::Display::None ||
            childStyle.position == ComputedStyle::Position::Absolute) {
            continue;
        }
        if (IsInlineLevel(child)) {
            CollectItems(child, items);
            continue;
        }
        flushItems();
        float margin[4], padding[4];
        Resolved(child, 0.0f, margin, padding);
        float childWidth = !IsAuto(childStyle.width) ? Resolve(childStyle.width, 0.0f, childStyle.fontSize, 0.0f)
                                                     : PreferredWidth(child);
        widest = std::max(widest, childWidth + margin[1] + margin[3] + padding[1] + padding[3]);
    }
    flushItems();
    // Rounding up guards against text wrapping when its summed width comes out a fraction above
    // the room it asked for.
    return std::ceil(widest);
}

float LayoutPass::ImageWidth(Element* element, const Vector2f& natural)
{
    const ComputedStyle& style = StateOf(element).style;
    // A set height fixes the width through the proportions: 200 by 100 at a height of 50 gives
    // 100. A percentage height cannot be resolved at this point and counts as auto.
    if (!IsAuto(style.height) && style.height.unit != StyleValue::PERCENT && natural.y > 0.0f) {
        return natural.x * Resolve(style.height, 0.0f, style.fontSize, 0.0f) / natural.y;
    }
    return natural.x;
}

// Fills two parallel lists in document order: cells[r] holds the cells of rows[r], and stays empty
// for a row without cells. Hidden rows and cells are among the parts that are cleared.
void LayoutPass::CollectTable(Element* table, std::vector<Element*>& rows, std::vector<std::vector<Element*>>& cells)
{
    // Rows are the table's row children and the rows of its row groups; anything else inside
    // a table (the blanks between tags, stray elements) takes no part and is not drawn.
    auto addRow = [&](Element* row) {
        rows.push_back(row);
        cells.emplace_back();
        for (const KIV::Core::Reference<Element>& heldChild : StateOf(row).children) {
            Element* child = heldChild.Get();
            if (StateOf(child).style.display == ComputedStyle::Display::TableCell) {
                cells.back().push_back(child);
            } else {
                ClearSubtree(child);
            }
        }
    };
    for (const KIV::Core::Reference<Element>& heldChild : StateOf(table).children) {
        Element* child = heldChild.Get();
        ComputedStyle::Display display = StateOf(child).style.display;
        if (display == ComputedStyle::Display::TableRow) {
            addRow(child);
        } else if (display == ComputedStyle::Display::TableRowGroup) {
            for (const KIV::Core::Reference<Element>& heldRow : StateOf(child).children) {
                Element* row = heldRow.Get();
                if (StateOf(row).style.display == ComputedStyle::Display::TableRow) {
                    addRow(row);
                } else {
                    ClearSubtree(row);
                }
            }
        } else {
            ClearSubtree(child);
        }
    }
}

// The width a cell wants from its column, margins and padding included. A percentage width counts
// as auto, because the table's width may depend on this result.
float LayoutPass::CellOuterWidth(Element* cell)
{
    const ComputedStyle& style = StateOf(cell).style;
    float margin[4], padding[4];
    Resolved(cell, 0.0f, margin, padding);
    float content = !IsAuto(style.width) && style.width.unit != StyleValue::PERCENT
                        ? Resolve(style.width, 0.0f, style.fontSize, 0.0f)
                        : PreferredWidth(cell);
    return content + margin[1] + margin[3] + padding[1] + padding[3];
}

// Cells are matched to columns by their position in the row, and the widest sets the column: a row
// of 40, 60 and a row of 50, 20, 30 give columns of 50, 60 and 30.
std::vector<float> LayoutPass::ColumnWidths(const std::vector<std::vector<Element*>>& cells)
{
    std::vector<float> columns;
    for (const std::vector<Element*>& row : cells) {
        if (row.size() > columns.size()) {
            columns.resize(row.size(), 0.0f);
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            columns[c] = std::max(columns[c], CellOuterWidth(row[c]));
        }
    }
    return columns;
}

float LayoutPass::LayoutTable(Element* table, float x, float y, float width, std::vector<Absolute>& absolutes)
{
    std::vector<Element*> rows;
    std::vector<std::vector<Element*>> cells;
    CollectTable(table, rows, cells);
    auto measured = measuredColumns.find(table);
    std::vector<float> columns = measured != measuredColumns.end() ? measured->second : ColumnWidths(cells);
    if (columns.empty()) {
        return 0.0f;
    }
    // Columns take what their widest cell wants; room left over is shared in proportion (or
    // evenly when nothing wants any), and too little room shrinks them in proportion.
    float total = 0.0f;
    for (float column : columns) {
        total += column;
    }
    for (float& column : columns) {
        if (total > 0.0f) {
            // Wanted widths of 100 and 50 become 200 and 100 in a table of 300, and 50 and 25 in
            // one of 75.
            column = column * width / total;
        } else {
            column = width / static_cast<float>(columns.size());
        }
        // Rounding down keeps the columns within the table: three equal ones in 200 get 66 each,
        // and 2 pixels stay free at the right.
        column = std::floor(column);
    }

    float cursor = y;
    Element* group = nullptr;
    float groupTop = y;
    // Gives a row or group its box and background after its cells are placed, when its height is
    // known. Margins and padding of rows and groups are not used.
    auto finishBox = [](Element* element, float left, float top, float w, float h) {
        ElementState& state = StateOf(element);
        Box& box = state.box;
        box = Box();
        box.x = left;
        box.y = top;
        box.contentWidth = w;
        box.contentHeight = h;
        ElementGeometry& geometry = GeometryOf(state.geometry);
        geometry.Clear();
        if (state.style.backgroundColour.alpha > 0) {
            geometry.GetBatch(nullptr, -1, 0).AddQuad(left, top, w, h, state.style.backgroundColour);
        }
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Element* row = rows[r];
        Element* parent = StateOf(row).parent;
        // Neighbouring rows with the same parent form one group; rows directly in the table have
        // none.
        Element* rowGroup = parent != table ? parent : nullptr;
        if (rowGroup != group) {
            if (group != nullptr) {
                finishBox(group, x, groupTop, width, cursor - groupTop);
            }
            group = rowGroup;
            groupTop = cursor;
        }
        const ComputedStyle& rowStyle = StateOf(row).style;
        // A set row height is a minimum, since taller cells raise it below. Percentages count as
        // auto here and for cells.
        float rowHeight = IsAuto(rowStyle.height) || rowStyle.height.unit == StyleValue::PERCENT
                              ? 0.0f
                              : Resolve(rowStyle.height, 0.0f, rowStyle.fontSize, 0.0f);
        std::vector<float> natural(cells[r].size(), 0.0f);
        float cellX = x;
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            Element* cell = cells[r][c];
            float margin[4], padding[4];
            Resolved(cell, columns[c], margin, padding);
            // The column width is the cell's outer width: a column of 100 with 10 of padding on
            // both sides leaves 80 for the content.
            float contentWidth = std::max(0.0f, columns[c] - margin[1] - margin[3] - padding[1] - padding[3]);
            const ComputedStyle& cellStyle = StateOf(cell).style;
            float fixed = IsAuto(cellStyle.height) || cellStyle.height.unit == StyleValue::PERCENT
                              ? -1.0f
                              : Resolve(cellStyle.height, 0.0f, cellStyle.fontSize, 0.0f);
            LayoutBox(cell, cellX + margin[3], cursor + margin[0], contentWidth, fixed, -1.0f, absolutes);
            natural[c] = margin[0] + margin[2] + StateOf(cell).box.GetPaddingHeight();
            rowHeight = std::max(rowHeight, natural[c]);
            cellX += columns[c];
        }
        // Every cell of a row is as tall as the row: lay out again those that came out shorter.
        cellX = x;
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            Element* cell = cells[r][c];
            // With cells of 20 and 32 the row is 32 high, and the first is laid out again so that
            // its background reaches the row's bottom. Its new content height is what remains of
            // the row after its margins and padding.
            if (natural[c] < rowHeight) {
                float margin[4], padding[4];
                Resolved(cell, columns[c], margin, padding);
                float contentWidth = std::max(0.0f, columns[c] - margin[1] - margin[3] - padding[1] - padding[3]);
                LayoutBox(cell, cellX + margin[3], cursor + margin[0], contentWidth,
                          std::max(0.0f, rowHeight - margin[0] - margin[2] - padding[0] - padding[2]), -1.0f,
                          absolutes);
            }
            cellX += columns[c];
        }
        finishBox(row, x, cursor, width, rowHeight);
        cursor += rowHeight;
    }
    // The loop closes a group when the next one begins, so the last is closed here.
    if (group != nullptr) {
        finishBox(group, x, groupTop, width, cursor - groupTop);
    }
    return cursor - y;
}

}
