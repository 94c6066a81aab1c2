// File attributes from statx, whose birth time is the creation time where the file system
// keeps one; elsewhere the last status change stands in for it. Files are replaced through a
// temporary file that is fsynced before the rename, so the rename never publishes bytes
// that are still only in the page cache.
#include "system/FileUtilities.h"

#include "system/StreamFile.h"

#include "core/Reference.h"

#include <cerrno>
#include <climits>      // Required for: PATH_MAX, the size of the texts that name files
#include <cstdio>       // Required for: rename, remove
#include <cstring>      // Required for: strerror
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

bool FileUtilities::ReplaceFile(const KIV::Core::String& name, const void* data, unsigned size,
                                KIV::Core::String& why)
{
    const unsigned WHY_LIMIT = 2 * PATH_MAX + 128;
    const KIV::Core::String temporary = name + ".tmp";
    auto stream = KIV::Core::AdoptReference(new StreamFile());
    if (!stream->OpenFile(temporary, KIV::Core::Stream::StreamMode::Write)) {
        why = KIV::Core::String(WHY_LIMIT, "cannot create %s: %s", temporary.CString(),
                                std::strerror(stream->GetError()));
        return false;
    }
    const char* failed = nullptr;
    if (stream->Write(data, size) != size) {
        failed = "writing";
    } else if (!stream->Flush()) {
        failed = "flushing to the disk";
    }
    stream->Close();
    if (!failed && stream->GetError() != 0) {
        failed = "closing";
    }
    if (failed) {
        why = KIV::Core::String(WHY_LIMIT, "%s %s failed: %s", failed, temporary.CString(),
                                std::strerror(stream->GetError()));
        std::remove(temporary.CString());
        return false;
    }
    if (std::rename(temporary.CString(), name.CString()) != 0) {
        why = KIV::Core::String(WHY_LIMIT, "cannot rename %s over it: %s", temporary.CString(), std::strerror(errno));
        std::remove(temporary.CString());
        return false;
    }
    return true;
}

}
