// The element <img src="...">: an image drawn over its content box. Its natural size is the
// texture's; with only one of width and height set the other keeps the image's proportions.
// The texture is loaded through the render interface the first time layout needs it, from
// the document's folder unless src names an absolute path or a protocol; an untrusted
// document (loaded without event attributes) may name only plain relative paths.
#pragma once

#include "pelvar/core/Element.h"
#include "pelvar/core/Export.h"

namespace Pelvar::Core
{

class PELVAR_CORE_API ElementImage : public Element
{
public:
    explicit ElementImage(const String& tag);
    ~ElementImage() override;  // frees the texture

    bool GetImage(TextureHandle& texture, Vector2f& dimensions) override;
    void OnAttributeChange(const String& name) override;

private:
    void Release();

    TextureHandle texture = 0;
    Vector2i dimensions;
    bool attempted = false;  // a failed load is not tried again until src changes
};

}
