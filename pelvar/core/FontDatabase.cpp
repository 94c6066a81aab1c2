// Font faces through FreeType. Each face keeps its file's bytes (FreeType reads them for
// the face's whole life); each size has its own glyph table and atlas pages.
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/FontFaceHandle.h"

#include "pelvar/core/Core.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/Logging.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/TextUtilities.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>

namespace Pelvar::Core
{

namespace
{

// Opens font files with FreeType, picks a face for a family, weight and size, and turns its
// characters into glyph boxes on atlas pages. One process-wide database owns the faces, a face
// owns its handles by pixel size, and a handle owns its glyph tables and pages. GetGlyph
// rasterizes a character once, packs it with Place and marks the page dirty; GetPageTexture later
// uploads the page when asked for it. The handles of a face share one FreeType object, so they set
// its pixel size again before using it.
const int NOT_LOADED = -2;

// An atlas page's side: room for about eight rows of eight glyph boxes of the face's size,
// a power of two from 128 to 512. A page is cleared, uploaded and kept by the driver whole,
// so the small sizes a menu uses take a fraction of the memory a full page would.
int PageSizeFor(int size)
{
    // Size 14 needs 8 * 16 = 128 and keeps the smallest side, size 15 needs 136 and doubles to
    // 256, and size 31 needs 264 and goes to 512.
    int side = 128;
    while (side < 512 && side < 8 * (size + 2)) {
        side *= 2;
    }
    return side;
}

}

class FontFace
{
public:
    FT_Face face = nullptr;
    std::vector<unsigned char> data;
    std::string family;  // lower case, as styles name it
    std::string displayName;
    bool bold = false;
    std::map<int, std::unique_ptr<FontFaceHandle>> sizes;

    // Members are destroyed after this body runs, so data is still there when FreeType closes the
    // face.
    ~FontFace()
    {
        sizes.clear();
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
};

// Glyphs fill a page left to right along a shelf, and the next shelf starts below the tallest of
// them. Pixels start at zero, so unused texels are transparent.
struct FontFaceHandle::Page
{
    explicit Page(int side) : pixels(static_cast<std::size_t>(side) * side * 4, 0) {}

    std::vector<unsigned char> pixels;
    int shelfX = 1, shelfY = 1, shelfHeight = 0;  // one blank texel keeps neighbours apart
    TextureHandle texture = 0;
    bool dirty = true;
    bool failed = false;
};

namespace
{

struct Database
{
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<FontFace>> faces;
};

Database& GetDatabase()
{
    static Database database;
    return database;
}

}

FontFaceHandle::FontFaceHandle(FontFace* face, int size) : face(face), size(size), pageSize(PageSizeFor(size))
{
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(size));
    const FT_Size_Metrics& metrics = face->face->size->metrics;
    // FreeType's metrics are in 1/64 pixel; adding 63 rounds up, so an ascender of 14.25 pixels
    // (912) becomes 975 >> 6 = 15.
    ascent = static_cast<int>((metrics.ascender + 63) >> 6);
    lineHeight = static_cast<int>((metrics.height + 63) >> 6);
    if (lineHeight <= 0) {
        lineHeight = size + size / 5;
    }
    // page starts as -1, which means loaded but without pixels, so unloaded entries need their own
    // mark.
    latin.resize(256);
    for (GlyphInfo& glyph : latin) {
        glyph.page = NOT_LOADED;
    }
}

FontFaceHandle::~FontFaceHandle()
{
    RenderInterface* render = GetRenderInterface();
    for (auto& page : pages) {
        if (page->texture != 0 && render != nullptr) {
            render->FreeTexture(page->texture);
        }
    }
}

const std::string& FontFaceHandle::GetFamily() const
{
    return face->family;
}

bool FontFaceHandle::IsBold() const
{
    return face->bold;
}

// Tries the newest page only, moving to a new shelf or page when needed. A box of 10 by 12 on an
// empty page lands at (1, 1) and moves shelfX to 12; the shelf after it starts at y = 1 + 12 + 1 =
// 14.
bool FontFaceHandle::Place(int width, int height, int& page, int& x, int& y)
{
    // A box of 126 just fits a side of 128, with a blank texel on both sides. What passes here
    // fits an empty page, so the second attempt succeeds.
    if (width + 2 > pageSize || height + 2 > pageSize) {
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!pages.empty()) {
            Page& last = *pages.back();
            if (last.shelfX + width + 1 > pageSize) {
                last.shelfY += last.shelfHeight + 1;
                last.shelfX = 1;
                last.shelfHeight = 0;
            }
            if (last.shelfY + height + 1 <= pageSize) {
                page = static_cast<int>(pages.size()) - 1;
                x = last.shelfX;
                y = last.shelfY;
                last.shelfX += width + 1;
                last.shelfHeight = std::max(last.shelfHeight, height);
                return true;
            }
        }
        pages.push_back(std::make_unique<Page>(pageSize));
    }
    return false;
}

// The returned reference stays good while other glyphs are added: latin keeps its size after
// construction, and an unordered_map does not move its elements when it rehashes.
const GlyphInfo& FontFaceHandle::GetGlyph(unsigned short character)
{
    GlyphInfo* slot;
    if (character < 256) {
        slot = &latin[character];
    } else {
        auto found = others.find(character);
        if (found != others.end()) {
            return found->second;
        }
        slot = &others[character];
        slot->page = NOT_LOADED;
    }
    GlyphInfo& glyph = *slot;
    if (glyph.page != NOT_LOADED) {
        return glyph;
    }
    // Sets page to -1 before anything can fail, so a character FreeType cannot render is cached as
    // an empty glyph and not tried again.
    glyph = GlyphInfo();
    FT_Face ft = face->face;
    FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(size));
    FT_UInt index = FT_Get_Char_Index(ft, character);
    // A character the font lacks is drawn as U+FFFD; if that is missing too, index 0 selects the
    // font's own missing-glyph shape.
    if (index == 0 && character != 0xFFFD) {
        index = FT_Get_Char_Index(ft, 0xFFFD);
    }
    if (FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return glyph;
    }
    FT_GlyphSlot rendered = ft->glyph;
    glyph.advance = static_cast<float>(rendered->advance.x) / 64.0f;
    glyph.left = rendered->bitmap_left;
    glyph.top = rendered->bitmap_top;
    glyph.width = static_cast<int>(rendered->bitmap.width);
    glyph.height = static_cast<int>(rendered->bitmap.rows);
    int page = -1, x = 0, y = 0;
    // A blank has an advance but no bitmap, and a box too large for a page is refused by Place;
    // both end in the else branch, which keeps the advance and drops the pixels.
    if (glyph.width > 0 && glyph.height > 0 && rendered->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY &&
        Place(glyph.width, glyph.height, page, x, y)) {
        Page& target = *pages[page];
        for (int row = 0; row < glyph.height; ++row) {
            const unsigned char* source = rendered->bitmap.buffer + row * rendered->bitmap.pitch;
            unsigned char* out = &target.pixels[(static_cast<std::size_t>(y + row) * pageSize + x) * 4];
            for (int column = 0; column < glyph.width; ++column) {
                out[column * 4 + 0] = 255;
                out[column * 4 + 1] = 255;
                out[column * 4 + 2] = 255;
                out[column * 4 + 3] = source[column];
            }
        }
        target.dirty = true;
        glyph.page = page;
        // Fractions of the page's side: a box 10 wide at x = 1 on a side of 128 spans 1/128 to
        // 11/128.
        glyph.u0 = static_cast<float>(x) / pageSize;
        glyph.v0 = static_cast<float>(y) / pageSize;
        glyph.u1 = static_cast<float>(x + glyph.width) / pageSize;
        glyph.v1 = static_cast<float>(y + glyph.height) / pageSize;
    } else {
        glyph.width = 0;
        glyph.height = 0;
    }
    return glyph;
}

float FontFaceHandle::GetKerning(unsigned short left, unsigned short right) const
{
    FT_Face ft = face->face;
    if (!FT_HAS_KERNING(ft)) {
        return 0.0f;
    }
    FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(size));
    FT_Vector delta;
    if (FT_Get_Kerning(ft, FT_Get_Char_Index(ft, left), FT_Get_Char_Index(ft, right), FT_KERNING_DEFAULT, &delta) != 0) {
        return 0.0f;
    }
    return static_cast<float>(delta.x) / 64.0f;
}

// Adds kerning and advances as LayoutPass::AddGlyphs moves its pen, so the measured width agrees
// with the drawn one.
float FontFaceHandle::GetStringWidth(const std::vector<unsigned short>& text)
{
    float width = 0.0f;
    unsigned short previous = 0;
    for (unsigned short c : text) {
        if (previous != 0) {
            width += GetKerning(previous, c);
        }
        width += GetGlyph(c).advance;
        previous = c;
    }
    return width;
}

float FontFaceHandle::GetStringWidth(const std::string& utf8)
{
    std::vector<unsigned short> characters;
    DecodeUTF8(utf8, characters);
    return GetStringWidth(characters);
}

TextureHandle FontFaceHandle::GetPageTexture(int index)
{
    if (index < 0 || index >= static_cast<int>(pages.size())) {
        return 0;
    }
    Page& page = *pages[index];
    RenderInterface* render = GetRenderInterface();
    if (page.dirty && render != nullptr) {
        // Cleared before the attempt, so after a failure the page is not tried again until another
        // glyph lands on it.
        page.dirty = false;
        if (page.texture != 0) {
            render->FreeTexture(page.texture);
            page.texture = 0;
        }
        TextureHandle texture = 0;
        if (render->MakeTexture(texture, page.pixels.data(), Vector2i(pageSize, pageSize))) {
            page.texture = texture;
            page.failed = false;
        } else if (!page.failed) {
            page.failed = true;
            LogMessage(SystemInterface::LOG_ERROR, "Pelvar: the render interface made no texture for a glyph page");
        }
    }
    return page.texture;
}

namespace
{

// Adds the face in data, which the face keeps: FreeType reads a face's bytes for as long as it
// is open.
bool AddFace(std::vector<unsigned char>&& data, const String& name)
{
    Database& database = GetDatabase();
    if (database.library == nullptr && FT_Init_FreeType(&database.library) != 0) {
        // Back to null, so that a later call tries to start it again.
        database.library = nullptr;
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: FreeType did not start");
        return false;
    }
    if (data.empty()) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: the font '%s' is empty", name.CString());
        return false;
    }
    auto face = std::make_unique<FontFace>();
    // FreeType is given a pointer into face->data, so the bytes must be in their final place
    // before the face opens.
    face->data = std::move(data);
    if (FT_New_Memory_Face(database.library, face->data.data(), static_cast<FT_Long>(face->data.size()), 0,
                           &face->face) != 0) {
        face->face = nullptr;
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: '%s' is not a font FreeType can read", name.CString());
        return false;
    }
    if (!FT_IS_SCALABLE(face->face)) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: the font '%s' is not scalable", name.CString());
        return false;
    }
    FT_Select_Charmap(face->face, FT_ENCODING_UNICODE);
    face->family = ToLowerASCII(face->face->family_name != nullptr ? face->face->family_name : "");
    face->bold = (face->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    face->displayName = face->family + (face->bold ? " bold" : "");
    database.faces.push_back(std::move(face));
    return true;
}

}

bool FontDatabase::LoadFontFace(const String& path)
{
    FileInterface* files = GetFileInterface();
    if (files == nullptr) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: no file interface to load the font '%s'", path.CString());
        return false;
    }
    FileHandle file = files->Open(path);
    if (file == 0) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: cannot open the font '%s'", path.CString());
        return false;
    }
    std::vector<unsigned char> data;
    unsigned char buffer[16384];
    const std::size_t limit = 64u * 1024u * 1024u;
    // Sized once from the file's length: grown read by read, a font's bytes were copied (and
    // their memory first touched, which is most of the cost) several times over.
    if (files->Seek(file, 0, 2)) {
        const std::size_t length = files->Tell(file);
        if (!files->Seek(file, 0, 0)) {
            files->Close(file);
            LogMessage(SystemInterface::LOG_ERROR, "Pelvar: cannot read the font '%s' from its start", path.CString());
            return false;
        }
        // The length is only a hint here; capping it keeps a wrong one from reserving more than 64
        // MB.
        data.reserve(std::min(length, limit));
    }
    // A short read is not the end; only a count of 0 is.
    while (true) {
        std::size_t count = files->Read(buffer, sizeof(buffer), file);
        if (count == 0) {
            break;
        }
        if (data.size() + count > limit) {
            files->Close(file);
            LogMessage(SystemInterface::LOG_ERROR, "Pelvar: the font '%s' is larger than 64 MB", path.CString());
            return false;
        }
        data.insert(data.end(), buffer, buffer + count);
    }
    files->Close(file);
    return AddFace(std::move(data), path);
}

bool FontDatabase::LoadFontFace(const unsigned char* bytes, int size, const String& name)
{
    // A null pointer or a size below 1 becomes an empty vector, which AddFace refuses; other bytes
    // are copied, so the caller keeps its own.
    return AddFace(bytes != nullptr && size > 0 ? std::vector<unsigned char>(bytes, bytes + size)
                                                : std::vector<unsigned char>(),
                   name);
}

int FontDatabase::GetNumFontFaces()
{
    return static_cast<int>(GetDatabase().faces.size());
}

String FontDatabase::GetFontFaceName(int index)
{
    Database& database = GetDatabase();
    if (index < 0 || index >= static_cast<int>(database.faces.size())) {
        return String();
    }
    return String(database.faces[index]->displayName.c_str());
}

// Scores 2 for the family and 1 for the weight, so the right family in the wrong weight beats
// another family in the right one. On a tie the face loaded first wins, because the comparison is
// strict. The handle belongs to its face and is reused for the same size until Shutdown.
FontFaceHandle* FontDatabase::GetFontFaceHandle(const std::string& rawFamily, bool bold, int size)
{
    Database& database = GetDatabase();
    if (database.faces.empty()) {
        return nullptr;
    }
    std::string family = ToLowerASCII(rawFamily);
    FontFace* best = nullptr;
    int bestScore = -1;
    for (auto& face : database.faces) {
        int score = (face->family == family ? 2 : 0) + (face->bold == bold ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = face.get();
        }
    }
    // An unknown family keeps to the first face's family, in the weight asked for when it
    // has one.
    if (bestScore < 2) {
        // With faces "sans", "serif bold" and "sans bold", asking for an unknown bold family
        // scores "serif bold" best; this replaces it with "sans bold".
        std::string fallback = database.faces.front()->family;
        best = database.faces.front().get();
        for (auto& face : database.faces) {
            if (face->family == fallback && face->bold == bold) {
                best = face.get();
                break;
            }
        }
    }
    size = std::max(1, std::min(size, 512));
    auto it = best->sizes.find(size);
    if (it == best->sizes.end()) {
        it = best->sizes.emplace(size, std::unique_ptr<FontFaceHandle>(new FontFaceHandle(best, size))).first;
    }
    return it->second.get();
}

void FontDatabase::Shutdown()
{
    Database& database = GetDatabase();
    // Faces go first: FT_Done_FreeType destroys those still open, and a FontFace closing its own
    // afterwards would use freed memory. Handle pointers given out earlier are dead from here on.
    database.faces.clear();
    if (database.library != nullptr) {
        FT_Done_FreeType(database.library);
        database.library = nullptr;
    }
}

}
