// Questions about local files that need no open stream, and the safe replacement of a file
// that must never be found half written.
#pragma once

#include "system/Export.h"

#include "core/String.h"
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

    // Replaces the local file of exactly this name (nothing read as URL syntax, no "|"
    // rewritten) with the bytes: they go to a temporary file of this call's own beside it,
    // "<name>.tmp." and six letters or digits, made new with the permissions of any new file,
    // which is flushed to the disk and, when every write, the flush and the close succeeded,
    // renamed over the file. So the file is at all times the old one or the new one whole,
    // even after a crash, on a full disk or with other processes replacing it at the same
    // time (the last rename wins). False when a step failed: the old file stays as it was,
    // the temporary file is removed and why names the step and the system's reason. The
    // temporary files of writers that died, which no live writer holds a lock on, are
    // removed first. Nothing is logged here: the caller says in one line which of its files
    // was not kept.
    static bool ReplaceFile(const KIV::Core::String& name, const void* data, unsigned size, KIV::Core::String& why);

private:
    FileUtilities() = delete;
};

}
