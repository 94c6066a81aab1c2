// Font faces, read through the file interface and rendered with FreeType. A face is known by
// its family and whether it is bold, as the font file names them; a family nobody loaded
// falls back to the first face loaded, and bold falls back to the regular face of its family.
// A face at one size is a FontFaceHandle (FontFaceHandle.h, inside the library).
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

#include <string>

namespace Pelvar::Core
{

class FontFaceHandle;

class PELVAR_CORE_API FontDatabase
{
public:
    // Reads the whole file through the file interface. False with a log line when it cannot
    // be read or FreeType does not take it.
    static bool LoadFontFace(const String& path);
    static bool LoadFontFace(const unsigned char* data, int size, const String& name);

    static int GetNumFontFaces();
    static String GetFontFaceName(int index);  // "family" or "family bold"

    // The face for the style, at a size clamped to 1 to 512 pixels; null without any face.
    static FontFaceHandle* GetFontFaceHandle(const std::string& family, bool bold, int size);

    static void Shutdown();  // frees faces, atlas textures and FreeType

private:
    FontDatabase() = delete;
};

}
