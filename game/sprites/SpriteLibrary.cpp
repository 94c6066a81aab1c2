/*
 * Finds the ".tga" files of a folder, loads each as a texture and keeps a Sprite for it in a map.
 * PreloadFolder, when used, goes before LoadFolder; both build their paths from ListFolder in the
 * same way, so they ask for the same files. The map owns the sprites, so a pointer from Get is
 * good only until the next Clear or LoadFolder.
 */
#include "game/sprites/SpriteLibrary.h"

#include "game/sprites/Sprite.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "core/URL.h"
#include "render/TextureLoader.h"
#include "render/TextureStatic.h"
#include "system/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

using KIV::Core::String;

std::map<String, std::unique_ptr<Sprite>> SpriteLibrary::sprites;

namespace
{

bool HasTGAExtension(const std::string& name)
{
    if (name.size() < 4) {
        return false;
    }
    std::string extension = name.substr(name.size() - 4);
    // Folds only A to Z, so the result does not depend on the locale.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".tga";
}

}

std::vector<std::string> SpriteLibrary::ListFolder(const String& folder, std::error_code& error)
{
    std::vector<std::string> names;
    error.clear();
    // The error-code overloads end the loop on a failure where the others would throw; names read
    // before it are kept.
    for (std::filesystem::directory_iterator it(folder.CString(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (HasTGAExtension(name) && !it->is_directory(error)) {
            names.push_back(name);
        }
    }
    // A directory iterator gives no fixed order; sorting makes the same file win a name clash on
    // every run.
    std::sort(names.begin(), names.end());
    return names;
}

void SpriteLibrary::PreloadFolder(const String& folder, int threads)
{
    std::error_code error;
    std::vector<KIV::Core::URL> urls;
    for (const std::string& name : ListFolder(folder, error)) {
        urls.emplace_back(folder + name.c_str());
    }
    KIV::Render::BeginImagePreload(urls, threads);
}

int SpriteLibrary::LoadFolder(const String& folder)
{
    Clear();

    std::error_code error;
    const std::vector<std::string> names = ListFolder(folder, error);
    if (error) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning, "Sprites: cannot read the folder %s: %s.", folder.CString(),
                                error.message().c_str());
    }

    for (const std::string& name : names) {
        const String path = folder + name.c_str();
        auto texture = KIV::Core::AdoptReference(
            KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(KIV::Core::URL(path)));
        if (!texture || !texture->IsLoaded()) {
            // A sprite needs its texture: an image that does not load leaves no sprite.
            KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning, "Sprites: %s did not load; the sprite is skipped.",
                                    path.CString());
            continue;
        }
        // Cuts at the last dot, so "cow.big.tga" becomes "cow.big". ListFolder passes only names
        // with the extension, so there is a dot to find.
        const String spriteName(name.c_str(), name.c_str() + name.rfind('.'));
        // The sprite of the earlier file goes before the later one is made.
        sprites.erase(spriteName);
        // emplace keeps an entry that is already there, so without the erase the earlier sprite
        // would stay.
        sprites.emplace(spriteName, std::make_unique<Sprite>(texture.Release()));
    }
    // Reached after skipped images and an unreadable folder too, so the preload is ended in those
    // cases as well.
    KIV::Render::EndImagePreload();
    return static_cast<int>(sprites.size());
}

Sprite* SpriteLibrary::Get(const String& name)
{
    auto found = sprites.find(name);
    return found != sprites.end() ? found->second.get() : nullptr;
}

void SpriteLibrary::Clear()
{
    sprites.clear();
}
