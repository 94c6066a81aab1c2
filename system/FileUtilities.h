// Questions about local files that need no open stream.
#pragma once

#include "system/Export.h"

#include "core/URL.h"

#include <cstdint>

namespace KIV::System
{

class KIV_SYSTEM_API FileUtilities
{
public:
    struct FileAttributes
    {
        int64_t creationTime = 0;       // seconds since 1970
        int64_t modificationTime = 0;   // seconds since 1970
        int64_t size = 0;               // bytes; files of 2 GiB and more are not supported
    };

    // Fills the attributes of the file the URL names (path, file name and extension, "|" read
    // as ":"); false when there is no such file. Where the file system keeps no creation
    // time, the time of the last status change stands in for it.
    static bool GetFileAttributes(FileAttributes& out, const KIV::Core::URL& url);

private:
    FileUtilities() = delete;
};

}
