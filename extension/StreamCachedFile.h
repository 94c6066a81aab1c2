// A file of the remote-file cache being written. Closing it records it in the cache's table
// of contents under its key, hash and revision with the length it reached, replacing any
// earlier copy of the key; Discard instead throws the file away and keeps the earlier copy,
// for a download that did not complete. Made by CacheManager::Cache.
#pragma once

#include "extension/Export.h"

#include "core/String.h"
#include "system/StreamFile.h"

namespace KIV::Extension
{

class KIV_EXTENSION_API StreamCachedFile : public KIV::System::StreamFile
{
public:
    StreamCachedFile(const KIV::Core::String& key, const KIV::Core::String& hash, int revision,
                     const KIV::Core::String& file_name);

    // Records the file, then closes it; a second Close does nothing.
    void Close() override;
    // Closes and deletes the file without recording it.
    void Discard();

    const KIV::Core::String& GetKey() const { return key; }
    const KIV::Core::String& GetHash() const { return hash; }
    int GetRevision() const { return revision; }
    const KIV::Core::String& GetFileName() const { return file_name; }

private:
    KIV::Core::String key;
    KIV::Core::String hash;
    int revision = 0;
    KIV::Core::String file_name;
};

}
