// File attributes from statx, whose birth time is the creation time where the file system
// keeps one; elsewhere the last status change stands in for it. Files are replaced through a
// temporary file of the writer's own that is fsynced before the rename, so the rename never
// publishes bytes that are still only in the page cache; the folder is fsynced after it, so
// the new name itself survives a power cut.
#include "system/FileUtilities.h"

#include "system/StreamFile.h"

#include <atomic>
#include <cerrno>
#include <climits>      // Required for: PATH_MAX, the size of the texts that name files
#include <cstdint>
#include <cstdio>       // Required for: rename
#include <cstring>      // Required for: strerror, strrchr
#include <ctime>        // Required for: clock_gettime
#include <string>
#include <dirent.h>     // Required for: opendir, the temporaries writers left
#include <fcntl.h>      // Required for: AT_FDCWD, open
#include <sys/file.h>   // Required for: flock
#include <sys/random.h> // Required for: getrandom
#include <sys/stat.h>   // Required for: statx
#include <unistd.h>     // Required for: fsync, close, unlink

namespace KIV::System
{

namespace
{

// A temporary file is the target's name, this mark and six letters or digits of its own.
const char* const TEMPORARY_MARK = ".tmp.";
const size_t SUFFIX_LENGTH = 6;

// The start of the temporary files' names: the target's own name, cut where it is so long
// that a temporary file's would be longer than a name can be.
std::string TemporaryStem(const std::string& leaf)
{
    const size_t room = NAME_MAX - std::strlen(TEMPORARY_MARK) - SUFFIX_LENGTH;
    return leaf.size() > room ? leaf.substr(0, room) : leaf;
}

std::string UniqueSuffix()
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != ssize_t(sizeof(bits))) {
        // The open's O_EXCL makes the name unique; these only make a clash unlikely.
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        bits = uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ (uint64_t(getpid()) << 32) ^ counter.fetch_add(1);
    }
    std::string suffix;
    for (size_t i = 0; i < SUFFIX_LENGTH; ++i) {
        suffix += LETTERS[bits % (sizeof(LETTERS) - 1)];
        bits /= sizeof(LETTERS) - 1;
    }
    return suffix;
}

// A writer holds a lock on its temporary file for as long as it writes it; the kernel
// releases it when the writer dies. The lock is taken after the open: a writer that finds the
// lock taken, or its name gone, lost the file to a cleaner in between and takes another.
// Where the file system has no locks the file goes on unlocked (and is never cleaned).
bool HoldWhileAlive(int file, const std::string& name)
{
    if (flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return false;
    }
    struct stat opened, named;
    return fstat(file, &opened) == 0 && lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The temporary files of writers that died (a crash, a kill, a power cut) beside the target,
// and the one fixed name ("<name>.tmp") earlier versions used: a regular file nobody holds the
// lock of is removed, so that crashes leave no trail of them.
void RemoveAbandonedTemporaries(const std::string& folder, const std::string& base, const std::string& stem)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        return;
    }
    const std::string prefix = stem + ".tmp";
    while (const dirent* entry = readdir(directory)) {
        const std::string entryName = entry->d_name;
        if (entryName.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string rest = entryName.substr(prefix.size());
        if (!rest.empty() && rest.size() != SUFFIX_LENGTH + 1) {
            continue;
        }
        if (!rest.empty() && rest[0] != '.') {
            continue;
        }
        const std::string path = base + entryName;
        const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (file < 0) {
            continue;
        }
        struct stat opened, named;
        if (fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && flock(file, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            unlink(path.c_str());
        }
        close(file);
    }
    closedir(directory);
}

}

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
    const char* slash = std::strrchr(name.CString(), '/');
    const std::string folder = slash ? std::string(name.CString(), slash == name.CString() ? 1 : size_t(slash - name.CString()))
                                     : std::string(".");
    const std::string base = slash ? std::string(name.CString(), size_t(slash + 1 - name.CString())) : std::string();
    const std::string stem = TemporaryStem(std::string(name.CString() + base.size()));
    RemoveAbandonedTemporaries(folder, base, stem);

    // Each writer has a temporary file of its own: two games saving at once never write into
    // one file. Made by the open, never found, it gets the permissions any new file would.
    std::string temporary;
    int file = -1;
    int reason = 0;
    for (int attempt = 0; attempt < 64 && file < 0; ++attempt) {
        temporary = base + stem + TEMPORARY_MARK + UniqueSuffix();
        file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0) {
            reason = errno;
            if (reason == EEXIST) {
                continue;
            }
            break;
        }
        if (!HoldWhileAlive(file, temporary)) {
            close(file);
            file = -1;
            reason = EEXIST;
        }
    }
    if (file < 0) {
        why = KIV::Core::String(WHY_LIMIT, "cannot create %s: %s", temporary.c_str(), std::strerror(reason));
        return false;
    }
    // The lock lives as long as one descriptor of the open file: a second one keeps it from the
    // close, whose result is checked, to the rename.
    const int keeper = fcntl(file, F_DUPFD_CLOEXEC, 0);

    const char* failed = nullptr;
    const char* bytes = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0 && !failed) {
        const ssize_t written = write(file, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failed = "writing";
            reason = written < 0 ? errno : EIO;
            break;
        }
        bytes += written;
        left -= size_t(written);
    }
    if (!failed && fsync(file) != 0) {
        failed = "flushing to the disk";
        reason = errno;
    }
    // A network file system reports a write it could not make only here.
    if (close(file) != 0 && !failed) {
        failed = "closing";
        reason = errno;
    }
    if (!failed && std::rename(temporary.c_str(), name.CString()) != 0) {
        reason = errno;
        why = KIV::Core::String(WHY_LIMIT, "cannot rename %s over it: %s", temporary.c_str(), std::strerror(reason));
        failed = "renaming";
    } else if (failed) {
        why = KIV::Core::String(WHY_LIMIT, "%s %s failed: %s", failed, temporary.c_str(), std::strerror(reason));
    }
    if (failed) {
        unlink(temporary.c_str());
    }
    if (keeper >= 0) {
        close(keeper);
    }
    if (failed) {
        return false;
    }
    // The rename is done and the file whole; a folder that cannot be synced (some file
    // systems refuse) only leaves the new name to the kernel's own write-back.
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}

}
