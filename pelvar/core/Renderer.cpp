// Drawing a laid-out document in tree order: per element its decorator, its own geometry
// (background, text), its OnRender, then its children sorted by z-index. Elements that clip
// their content set the scissor region for their children. A hook that changes the tree
// ends the document's drawing for this frame: the next frame draws the new tree.
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/Decorator.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/Geometry.h"
#include "pelvar/core/Layout.h"
#include "pelvar/core/RenderInterface.h"

#include <algorithm>
#include <cmath>

namespace Pelvar::Core
{

struct ClipRect
{
    bool active = false;
    int x = 0, y = 0, width = 0, height = 0;
};

class RenderPass
{
public:
    RenderPass(ElementDocument* document, RenderInterface* render)
        : document(document), render(render), version(document->GetStructureVersion())
    {
    }

    void Draw(Element* element, Vector2f translation, const ClipRect& clip);
    bool Aborted() const { return aborted; }

private:
    void SetClip(const ClipRect& clip);

    ElementDocument* document;
    RenderInterface* render;
    unsigned version;
    bool aborted = false;
    ClipRect current;
};

static int ZOf(const Element* element)
{
    const ComputedStyle& style = element->GetComputedStyle();
    return style.IsPositioned() && !style.zIndexAuto ? style.zIndex : 0;
}

void Renderer::DrawElementGeometry(Element* element, const Vector2f& translation)
{
    RenderInterface* render = GetRenderInterface();
    if (render == nullptr || !element->geometry) {
        return;
    }
    for (GeometryBatch& batch : element->geometry->batches) {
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

void RenderPass::SetClip(const ClipRect& clip)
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

void RenderPass::Draw(Element* element, Vector2f translation, const ClipRect& clip)
{
    const ComputedStyle& style = element->GetComputedStyle();
    if (style.display == ComputedStyle::Display::None || aborted) {
        return;
    }
    element->AddReference();
    if (style.visible) {
        if (element->decorator != nullptr) {
            element->decorator->DrawElement(element, element->decoratorData);
        }
        Renderer::DrawElementGeometry(element, translation);
        element->OnRender();
        if (document->GetStructureVersion() != version || document->IsClosed()) {
            aborted = true;
        }
    }
    ClipRect childClip = clip;
    Vector2f childTranslation = translation;
    if (!aborted && style.ClipsContent() && !element->children.empty()) {
        const Box& box = element->GetBox();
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
        childTranslation.y -= element->GetScrollTop();
    }
    if (!aborted && !element->children.empty()) {
        bool clipped = childClip.active && !(clip.active && childClip.x == clip.x && childClip.y == clip.y &&
                                             childClip.width == clip.width && childClip.height == clip.height);
        if (clipped) {
            SetClip(childClip);
        }
        bool sorted = true;
        for (Element* child : element->children) {
            if (ZOf(child) != 0) {
                sorted = false;
                break;
            }
        }
        if (sorted) {
            for (std::size_t i = 0; i < element->children.size() && !aborted; ++i) {
                Draw(element->children[i], childTranslation, childClip);
            }
        } else {
            std::vector<Element*> order = element->children;
            std::stable_sort(order.begin(), order.end(),
                             [](const Element* a, const Element* b) { return ZOf(a) < ZOf(b); });
            for (Element* child : order) {
                child->AddReference();
            }
            for (Element* child : order) {
                Draw(child, childTranslation, childClip);
            }
            for (Element* child : order) {
                child->RemoveReference();
            }
        }
        if (clipped) {
            SetClip(clip);
        }
    }
    element->RemoveReference();
}

void Renderer::Render(ElementDocument* document)
{
    RenderInterface* render = GetRenderInterface();
    if (render == nullptr) {
        return;
    }
    RenderPass pass(document, render);
    pass.Draw(document, Vector2f(0.0f, 0.0f), ClipRect());
}

}
