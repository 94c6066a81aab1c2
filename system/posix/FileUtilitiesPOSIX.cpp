// File attributes from statx, whose birth time is the creation time where the file system
// keeps one; elsewhere the last status change stands in for it.
#include "system/FileUtilities.h"

#include "system/StreamFile.h"

#include <fcntl.h>      // Required for: AT_FDCWD
#include <sys/stat.h>   // Required for: statx

namespace KIV::System
{

bool FileUtilities::GetFileAttributes(FileAttributes& out, const KIV::Core::URL& url)
{
    KIV::Core::String name;
    if (!StreamFile::BuildFileName(url, name) || name.Empty()) {
        return false;
    }
    struct statx status;
    if (statx(AT_FDCWD, name.CString(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        return false;
    }
    out.creationTime = (status.stx_mask & STATX_BTIME) ? int64_t(status.stx_btime.tv_sec)
                                                       : int64_t(status.stx_ctime.tv_sec);
    out.modificationTime = int64_t(status.stx_mtime.tv_sec);
    out.size = int64_t(status.stx_size);
    return true;
}

}
