// The remote-file cache's table of contents as the cache reads it at start-up: the input is
// the folder's "cache.xml"; the cache starts on it (or makes a new one), is asked about keys
// the game fetches, and shuts down. Nothing outside the folder may be touched, so entries
// are only verified and fetched, never invalidated.
#include "fuzz/FuzzSupport.h"

#include "core/URL.h"
#include "extension/CacheManager.h"

#include <filesystem>
#include <fstream>

using KIV::Core::String;
using KIV::Extension::CacheManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    static const std::string folder = [] {
        const std::string path = KIV::Fuzz::ScratchFolder() + "cache/";
        std::filesystem::create_directories(path);
        std::ofstream(path + "1.0", std::ios::binary) << "cached bytes";
        return path;
    }();
    std::ofstream(folder + "cache.xml", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    if (CacheManager::Startup(KIV::Core::URL(folder.c_str()), false)) {
        const char* const keys[] = {"d/f.dat", "scores/table.pml", "", "1.0", "../cache.xml"};
        for (const char* key : keys) {
            String hash;
            int revision = 0;
            CacheManager::VerifyCacheEntry(String(key), &hash, &revision);
            KIV::Core::Stream* copy = CacheManager::Fetch(String(key), String(), -1);
            if (copy != nullptr) {
                char buffer[64];
                copy->Read(buffer, sizeof(buffer));
                copy->RemoveReference();
            }
        }
        CacheManager::Shutdown();
    }
    return 0;
}
