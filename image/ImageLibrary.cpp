// The library's one lifetime object: it builds the list of file formats when the library
// loads, registers a bitmap loader for each with the resource manager (platform services are
// loaded first, so the manager exists), and deletes the list when the library unloads.
// Formats with header bytes go first; TGA, which matches any stream, is always last.
#include "image/Bitmap.h"
#include "image/BitmapLoader.h"
#include "image/FileFormat.h"
#include "image/FileFormatTGA.h"
#include "image/Utilities.h"

#include "core/String.h"
#include "system/ResourceManager.h"

#include <memory>
#include <vector>

namespace KIV::Image
{

namespace
{

class ImageLibraryInitialiser
{
public:
    ImageLibraryInitialiser()
    {
        formats.push_back(std::make_unique<FileFormatTGA>());
        // The manager owns the loaders and deletes them after this library has unloaded; no
        // load can happen by then, so their format pointers are never used dangling.
        for (const std::unique_ptr<FileFormat>& format : formats) {
            KIV::System::ResourceManager::RegisterLoader<Bitmap>(new BitmapLoader(format.get()));
        }
    }

    std::vector<std::unique_ptr<FileFormat>> formats;
    KIV::Core::String imagePath;
};

ImageLibraryInitialiser library;

}

unsigned int GetNumFileFormats()
{
    return static_cast<unsigned int>(library.formats.size());
}

FileFormat* GetFileFormat(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= library.formats.size()) {
        return nullptr;
    }
    return library.formats[static_cast<size_t>(index)].get();
}

const KIV::Core::String& Utilities::GetImagePath()
{
    return library.imagePath;
}

}
