// Images: a texture loaded on first use and freed with the element.
#include "pelvar/core/ElementImage.h"

#include "pelvar/core/Core.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/Logging.h"
#include "pelvar/core/RenderInterface.h"

namespace Pelvar::Core
{

namespace
{

// Loads the texture of an image element lazily and hands it to layout and drawing. A change of src
// drops the current texture and marks the layout dirty, and the next GetImage call then makes one
// load attempt. The attempted flag separates "not tried yet" from "tried and failed", since both
// leave the texture at 0. The path test here limits what documents without event attributes may
// name: it refuses "..", for instance, anywhere in the path, even inside a file name.
bool IsPlainRelative(const std::string& path)
{
    return !path.empty() && path[0] != '/' && path[0] != '\\' && path.find(':') == std::string::npos &&
           path.find('|') == std::string::npos && path.find("..") == std::string::npos;
}

}

ElementImage::ElementImage(const String& tag) : Element(tag) {}

ElementImage::~ElementImage()
{
    Release();
}

void ElementImage::Release()
{
    if (texture != 0) {
        // The render interface may already be gone when the element is destroyed; the handle is
        // then only forgotten.
        if (RenderInterface* render = GetRenderInterface()) {
            render->FreeTexture(texture);
        }
    }
    texture = 0;
    dimensions = Vector2i();
    // Lets the next GetImage call load again.
    attempted = false;
}

void ElementImage::OnAttributeChange(const String& name)
{
    if (name == "src") {
        Release();
        DirtyLayout();
    }
}

bool ElementImage::GetImage(TextureHandle& outTexture, Vector2f& outDimensions)
{
    // An element outside a document has no folder to resolve src against, so the attempt is not
    // used up and the load happens after it joins one.
    if (!attempted && GetOwnerDocument() != nullptr) {
        attempted = true;
        RenderInterface* render = GetRenderInterface();
        String source = GetAttribute("src");
        std::string src(source.CString(), source.Length());
        ElementDocument* owner = GetOwnerDocument();
        std::string url(owner->GetSourceURL().CString(), owner->GetSourceURL().Length());
        std::size_t slash = url.find_last_of("/\\");
        // Keeps the separator: "ui/menu.pml" gives "ui/", and a URL without a separator gives an
        // empty folder.
        std::string folder = slash == std::string::npos ? std::string() : url.substr(0, slash + 1);
        bool absolute = !src.empty() && (src[0] == '/' || src.find(':') != std::string::npos ||
                                         src.find('|') != std::string::npos);
        if (src.empty() || render == nullptr) {
            // Nothing to show.
        } else if (!owner->IsTrusted() && !IsPlainRelative(src)) {
            LogMessage(SystemInterface::LOG_WARNING, "Pelvar: untrusted document may not show '%s'", src.c_str());
        } else if (!render->LoadTexture(texture, dimensions, source, String(absolute ? "" : folder.c_str()))) {
            // A failed load may have written to its outputs, so both are reset before they are
            // reported.
            texture = 0;
            dimensions = Vector2i();
            LogMessage(SystemInterface::LOG_WARNING, "Pelvar: image '%s' not loaded", src.c_str());
        }
    }
    outTexture = texture;
    outDimensions = Vector2f(static_cast<float>(dimensions.x), static_cast<float>(dimensions.y));
    // True even without a texture, so a missing image is still treated as an image, at size 0.
    return true;
}

}
