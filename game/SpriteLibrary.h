// Every sprite of the game by name: at start-up each TGA image of a folder is loaded and filed
// under its file name without the extension ("cow_body.tga" is "cow_body"). Names are
// case-sensitive. The library owns its sprites; Clear frees them before the renderer goes.
#pragma once

#include "core/String.h"

#include <map>

class Sprite;

class SpriteLibrary
{
public:
    // Replaces the library with the ".tga" files of the folder (the text ends with "/"),
    // taken in sorted name order so that of two files with one name the later wins; the
    // extension is matched in any case. A file whose texture cannot be loaded is skipped with
    // a warning. Returns the number of sprites filed.
    static int LoadFolder(const KIV::Core::StringBase<char>& folder);
    static Sprite* Get(const KIV::Core::StringBase<char>& name);  // null when there is none
    static void Clear();                                          // deletes every sprite

private:
    static std::map<KIV::Core::StringBase<char>, Sprite*> sprites;
};
