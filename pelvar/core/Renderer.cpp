// Drawing a laid-out document in tree order: per element its decorator, its own geometry
// (background, text), its OnRender, then its children sorted by z-index. Elements that clip
// their content set the scissor region for their children. The walk is done once into the
// document's draw list and repeated from it while nothing changes. A hook that changes the
// tree (or lays the document out again) ends the document's drawing for this frame: the next
// frame draws the new tree.
#include "pelvar/core/Renderer.h"

#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/Decorator.h"
#include "pelvar/core/DrawList.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/ElementState.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/FontFaceHandle.h"
#include "pelvar/core/Geometry.h"
#include "pelvar/core/RenderInterface.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Pelvar::Core
{

// Builds a document's draw list: the tree walked in drawing order, as drawing it directly
// would, with each element's batches, hooks and scissor changes written down.
class DrawListBuilder
{
public:
    explicit DrawListBuilder(DrawList& list) : list(list) {}

    void Add(Element* element, Vector2f translation, const ClipRect& clip);

private:
    void AddClip(const ClipRect& clip);
    void AddBatch(const GeometryBatch& batch, const Vector2f& translation);

    DrawList& list;
};

// Sends a draw list to the render interface. A hook that changes the tree or lays the
// document out again ends the document's drawing for this frame, as the list no longer
// describes it.
class DrawListRunner
{
public:
    DrawListRunner(ElementDocument* document, RenderInterface* render)
        : document(document), render(render), structureVersion(DocumentStateOf(document).structureVersion),
          layoutVersion(DocumentStateOf(document).layoutVersion)
    {
    }

    void Run(DrawList& list);

private:
    void SetClip(const ClipRect& clip);
    bool Changed() const
    {
        const DocumentState& state = DocumentStateOf(document);
        return state.structureVersion != structureVersion || state.layoutVersion != layoutVersion || state.closed;
    }

    ElementDocument* document;
    RenderInterface* render;
    unsigned structureVersion;
    unsigned layoutVersion;
    ClipRect current;
    FontFaceHandle* atlasFont = nullptr;  // the atlas page last asked for, and its texture
    int atlasPage = -1;
    TextureHandle atlasTexture = 0;
};

static int ZOf(const Element* element)
{
    const ComputedStyle& style = StateOf(element).style;
    return style.IsPositioned() && !style.zIndexAuto ? style.zIndex : 0;
}

void Renderer::DrawElementGeometry(RenderInterface* render, Element* element, const Vector2f& translation)
{
    if (!StateOf(element).geometry) {
        return;
    }
    for (GeometryBatch& batch : StateOf(element).geometry->batches) {
        if (batch.indices.empty()) {
            continue;
        }
        TextureHandle texture = batch.texture;
        if (batch.font != nullptr) {
            texture = batch.font->GetPageTexture(batch.page);
            if (texture == 0) {
                continue;  // text without its atlas would draw as solid boxes
            }
        }
        render->DrawGeometry(batch.vertices.data(), static_cast<int>(batch.vertices.size()), batch.indices.data(),
                             static_cast<int>(batch.indices.size()), texture, translation);
    }
}

void DrawListBuilder::AddClip(const ClipRect& clip)
{
    DrawCommand command;
    command.kind = DrawCommand::CLIP;
    command.clip = clip;
    list.commands.push_back(command);
}

void DrawListBuilder::AddBatch(const GeometryBatch& batch, const Vector2f& translation)
{
    DrawCommand command;
    command.firstVertex = static_cast<int>(list.vertices.size());
    command.firstIndex = static_cast<int>(list.indices.size());
    command.numVertices = static_cast<int>(batch.vertices.size());
    command.numIndices = static_cast<int>(batch.indices.size());
    command.font = batch.font;
    command.page = batch.page;
    command.texture = batch.texture;
    command.translation = translation;
    list.commands.push_back(command);
    list.vertices.insert(list.vertices.end(), batch.vertices.begin(), batch.vertices.end());
    list.indices.insert(list.indices.end(), batch.indices.begin(), batch.indices.end());
}

void DrawListBuilder::Add(Element* element, Vector2f translation, const ClipRect& clip)
{
    const ElementState& state = StateOf(element);
    const ComputedStyle& style = state.style;
    if (style.display == ComputedStyle::Display::None) {
        return;
    }
    if (style.visible) {
        if (state.decorator || element->HasFrameHooks()) {
            DrawCommand command;
            command.kind = DrawCommand::HOOKS;
            command.element = element;
            command.translation = translation;
            list.commands.push_back(command);
        } else if (state.geometry) {
            for (const GeometryBatch& batch : state.geometry->batches) {
                if (!batch.indices.empty()) {
                    AddBatch(batch, translation);
                }
            }
        }
    }
    if (state.children.empty()) {
        return;
    }
    ClipRect childClip = clip;
    Vector2f childTranslation = translation;
    if (style.ClipsContent()) {
        const Box& box = state.box;
        int left = static_cast<int>(std::floor(box.x + translation.x));
        int top = static_cast<int>(std::floor(box.y + translation.y));
        int right = static_cast<int>(std::ceil(box.x + translation.x + box.GetPaddingWidth()));
        int bottom = static_cast<int>(std::ceil(box.y + translation.y + box.GetPaddingHeight()));
        if (clip.active) {
            left = std::max(left, clip.x);
            top = std::max(top, clip.y);
            right = std::min(right, clip.x + clip.width);
            bottom = std::min(bottom, clip.y + clip.height);
        }
        childClip.active = true;
        childClip.x = left;
        childClip.y = top;
        childClip.width = std::max(0, right - left);
        childClip.height = std::max(0, bottom - top);
        childTranslation.y -= state.scrollTop;
    }
    bool clipped = childClip.active && !(clip.active && childClip.x == clip.x && childClip.y == clip.y &&
                                         childClip.width == clip.width && childClip.height == clip.height);
    if (clipped) {
        AddClip(childClip);
    }
    bool sorted = true;
    for (const KIV::Core::Reference<Element>& heldChild : state.children) {
        Element* child = heldChild.Get();
        if (ZOf(child) != 0) {
            sorted = false;
            break;
        }
    }
    if (sorted) {
        for (const KIV::Core::Reference<Element>& heldChild : state.children) {
            Element* child = heldChild.Get();
            Add(child, childTranslation, childClip);
        }
    } else {
        std::vector<Element*> order;
        order.reserve(state.children.size());
        for (const KIV::Core::Reference<Element>& child : state.children) {
            order.push_back(child.Get());
        }
        std::stable_sort(order.begin(), order.end(), [](const Element* a, const Element* b) { return ZOf(a) < ZOf(b); });
        for (Element* child : order) {
            Add(child, childTranslation, childClip);
        }
    }
    if (clipped) {
        AddClip(clip);
    }
}

void DrawListRunner::SetClip(const ClipRect& clip)
{
    if (clip.active) {
        if (!current.active) {
            render->EnableClipping(true);
        }
        render->SetClipRegion(clip.x, clip.y, clip.width, clip.height);
    } else if (current.active) {
        render->EnableClipping(false);
    }
    current = clip;
}

void DrawListRunner::Run(DrawList& list)
{
    for (const DrawCommand& command : list.commands) {
        if (command.kind == DrawCommand::CLIP) {
            SetClip(command.clip);
            continue;
        }
        if (command.kind == DrawCommand::HOOKS) {
            KIV::Core::Reference<Element> element(command.element);  // a hook may drop it from the tree
            const ElementState& state = StateOf(element);
            if (state.decorator) {
                state.decorator->DrawElement(element.Get(), state.decoratorData);
            }
            Renderer::DrawElementGeometry(render, element.Get(), command.translation);
            element->OnRender();
            atlasFont = nullptr;  // a hook may have laid out text, and an atlas page with it
        } else {
            TextureHandle texture = command.texture;
            if (command.font != nullptr) {
                // Runs of text mostly share one atlas page: it is asked for once per run.
                if (command.font != atlasFont || command.page != atlasPage) {
                    atlasFont = command.font;
                    atlasPage = command.page;
                    atlasTexture = command.font->GetPageTexture(command.page);
                }
                texture = atlasTexture;
                if (texture == 0) {
                    continue;  // text without its atlas would draw as solid boxes
                }
            }
            render->DrawGeometry(list.vertices.data() + command.firstVertex, command.numVertices,
                                 list.indices.data() + command.firstIndex, command.numIndices, texture,
                                 command.translation);
        }
        if (Changed()) {
            break;
        }
    }
    SetClip(ClipRect());
}

void Renderer::Render(ElementDocument* document)
{
    RenderInterface* render = GetRenderInterface();
    if (render == nullptr) {
        return;
    }
    // A hook may draw this document again from inside the run below (a nested Render): a
    // list being run is never rebuilt in place, the run keeps its own reference on it.
    DocumentState& state = DocumentStateOf(document);
    std::shared_ptr<DrawList> list = state.drawList;
    if (!list || list->structureVersion != state.structureVersion || list->layoutVersion != state.layoutVersion ||
        list->scrollVersion != state.scrollVersion) {
        // Rebuilt in place when no run holds it, keeping the room its lists have grown to.
        if (list && list.use_count() == 2) {
            list->commands.clear();
            list->vertices.clear();
            list->indices.clear();
        } else {
            list = std::make_shared<DrawList>();
        }
        DrawListBuilder builder(*list);
        builder.Add(document, Vector2f(0.0f, 0.0f), ClipRect());
        list->structureVersion = state.structureVersion;
        list->layoutVersion = state.layoutVersion;
        list->scrollVersion = state.scrollVersion;
        state.drawList = list;
    }
    DrawListRunner runner(document, render);
    runner.Run(*list);
}

}
