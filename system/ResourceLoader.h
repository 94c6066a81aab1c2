// A loader of one resource type, tried for the streams whose first bytes equal its header.
// Registered with ResourceManager::RegisterLoader<T>, after which the manager owns it and
// deletes it when the platform library shuts down -- after the library that made it has
// finalised, so a loader's destructor must not rely on that library's globals.
#pragma once

#include "system/Export.h"

#include "core/Stream.h"

namespace KIV::System
{

class Resource;

class KIV_SYSTEM_API ResourceLoader
{
public:
    // The header bytes are not copied and must outlive the loader. Length 0 accepts any stream.
    ResourceLoader(const unsigned char* header, int length);
    virtual ~ResourceLoader();

    // Fills the resource from the stream, positioned at its start. False on failure, after
    // logging the reason.
    virtual bool LoadResource(Resource* resource, KIV::Core::Stream* stream) = 0;

    const unsigned char* GetHeader() const { return header; }
    int GetHeaderLength() const { return headerLength; }

private:
    const unsigned char* header = nullptr;
    int headerLength = 0;
};

}
