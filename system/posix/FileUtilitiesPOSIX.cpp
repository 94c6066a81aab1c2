// File attributes from statx, whose birth time is the creation time where the file system
// keeps one; elsewhere the last status change stands in for it. Files are replaced through a
// temporary file that is fsynced before the rename, so the rename never publishes bytes
// that are still only in the page cache; the folder is fsynced after it, so the new name
// itself survives a power cut.
#include "system/FileUtilities.h"

#include "system/StreamFile.h"

#include "core/Reference.h"

#include <cerrno>
#include <climits>      // Required for: PATH_MAX, the size of the texts that name files
#include <cstdio>       // Required for: rename, remove
#include <cstring>      // Required for: strerror, strrchr
#include <string>
#include <fcntl.h>      // Required for: AT_FDCWD
#include <sys/stat.h>   // Required for: statx
#include <unistd.h>     // Required for: fsync, close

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
    // The rename is done and the file whole; a folder that cannot be synced (some file
    // systems refuse) only leaves the new name to the kernel's own write-back.
    const char* slash = std::strrchr(name.CString(), '/');
    const std::string folder = slash ? std::string(name.CString(), slash == name.CString() ? 1 : size_t(slash - name.CString()))
                                     : std::string(".");
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}

}
