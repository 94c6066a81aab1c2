// Every sprite of the game by name: at start-up each TGA image of a folder is loaded and filed
// under its file name without the extension ("cow_body.tga" is "cow_body"). Names are
// case-sensitive. The library owns its sprites; Clear frees them before the renderer goes.
#pragma once

#include "core/String.h"

#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class Sprite;

class SpriteLibrary
{
public:
    // Replaces the library with the ".tga" files of the folder (the text ends with "/"),
    // taken in sorted name order so that of two files with one name the later wins; the
    // extension is matched in any case. A file whose texture cannot be loaded is skipped with
    // a warning. Returns the number of sprites filed.
    static int LoadFolder(const KIV::Core::StringBase<char>& folder);
    // Begins decoding the files LoadFolder would load on `threads` threads of their own, so
    // that LoadFolder, later on this thread, finds them decoded; LoadFolder ends the preload.
    // Silent: a folder that cannot be read is reported by LoadFolder.
    static void PreloadFolder(const KIV::Core::StringBase<char>& folder, int threads);
    static Sprite* Get(const KIV::Core::StringBase<char>& name);  // null when there is none
    static void Clear();                                          // deletes every sprite

private:
    // The folder's ".tga" file names in sorted order; false with error set when it cannot
    // be read to the end.
    static std::vector<std::string> ListFolder(const KIV::Core::StringBase<char>& folder, std::error_code& error);

    static std::map<KIV::Core::StringBase<char>, std::unique_ptr<Sprite>> sprites;
};
