// One font face at one pixel size, private to the library: its metrics and its glyphs,
// cached in RGBA atlas pages (white, alpha = coverage) that become textures through the
// render interface. FontDatabase makes and frees them; layout, drawing and the controls ask
// them for glyphs and widths.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/Types.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Pelvar::Core
{

class FontFace;

struct PELVAR_CORE_API GlyphInfo
{
    float advance = 0.0f;
    int left = 0;    // from the pen to the bitmap's left edge
    int top = 0;     // from the baseline up to the bitmap's top edge
    int width = 0;
    int height = 0;
    int page = -1;   // atlas page, -1 for a glyph without pixels
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

class PELVAR_CORE_API FontFaceHandle
{
public:
    FontFaceHandle(FontFace* face, int size);  // made by FontDatabase, one per face and size
    ~FontFaceHandle();

    int GetSize() const { return size; }
    int GetLineHeight() const { return lineHeight; }
    int GetBaseline() const { return ascent; }  // from the line's top down to the baseline
    const std::string& GetFamily() const;
    bool IsBold() const;

    const GlyphInfo& GetGlyph(unsigned short character);  // rendered into the atlas on first use
    float GetKerning(unsigned short left, unsigned short right) const;
    float GetStringWidth(const std::vector<unsigned short>& text);
    float GetStringWidth(const std::string& utf8);

    // The texture of an atlas page, made or remade through the render interface when glyphs
    // were added since; 0 when the host could not make it.
    TextureHandle GetPageTexture(int page);
    int GetNumPages() const { return static_cast<int>(pages.size()); }
    int GetPageSize() const { return pageSize; }  // the side of every page, in texels

private:
    struct Page;
    bool Place(int width, int height, int& page, int& x, int& y);

    FontFace* face;
    int size;
    int pageSize;
    int ascent = 0;
    int lineHeight = 0;
    std::vector<GlyphInfo> latin;  // characters below 256; page -2 marks "not yet loaded"
    std::unordered_map<unsigned short, GlyphInfo> others;
    std::vector<std::unique_ptr<Page>> pages;
};

}
