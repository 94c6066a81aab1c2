#include "extension/StreamCachedFile.h"

#include "extension/CacheManager.h"

#include <cstdio>

namespace KIV::Extension
{

StreamCachedFile::StreamCachedFile(const KIV::Core::String& key, const KIV::Core::String& hash, int revision,
                                   const KIV::Core::String& file_name)
    : key(key), hash(hash), revision(revision), file_name(file_name)
{
}

void StreamCachedFile::Close()
{
    // Only an open file has a length to record: a closed one has nothing behind it.
    if (GetStreamMode() == 0) {
        return;
    }
    const unsigned length = Length();
    StreamFile::Close();
    // Recorded once the bytes are on disk, so the table never names a file still being written.
    CacheManager::WriteComplete(this, length);
}

void StreamCachedFile::Discard()
{
    if (GetStreamMode() == 0) {
        return;
    }
    const KIV::Core::String name = GetSourceURL().GetPathedFileName();
    StreamFile::Close();
    std::remove(name.CString());
}

}
