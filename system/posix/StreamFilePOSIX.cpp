// Local file streams on stdio. Linux has no text translation, so "b" changes nothing here but
// is kept for the meaning of the modes. Files opened to write have no stdio buffer: a buffered
// write "succeeds" into memory and its failure only shows at a close nobody checks.
#include "system/StreamFile.h"

#include "core/Log.h"

#include <cerrno>
#include <climits>      // Required for: PATH_MAX
#include <fcntl.h>      // Required for: open, O_NONBLOCK
#include <sys/stat.h>   // Required for: fstat, the kind of file and the length without moving the position
#include <unistd.h>     // Required for: fsync, close

namespace KIV::System
{

namespace
{

const char* KindOfFile(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "no regular file";
}

}

StreamFile::StreamFile() = default;

StreamFile::StreamFile(const StreamFile& other) : KIV::Core::Stream(other), file(other.file), error(other.error)
{
}

StreamFile& StreamFile::operator=(const StreamFile& other)
{
    KIV::Core::Stream::operator=(other);
    file = other.file;
    error = other.error;
    return *this;
}

StreamFile::~StreamFile() = default;

bool StreamFile::IsSupportedMode(int mode)
{
    using Mode = KIV::Core::Stream::StreamMode;
    const int low = mode & 7;
    return low == int(Mode::Write) || low == int(Mode::Append) || low == int(Mode::Read);
}

bool StreamFile::BuildFileName(const KIV::Core::URL& url, KIV::Core::String& name)
{
    // Never cut the name: a shortened name opens -- and in write mode truncates -- another file.
    name = url.GetPathedFileName();
    if (name.Length() >= PATH_MAX) {
        return false;
    }
    name = name.Replace("|", ":");
    return true;
}

bool StreamFile::Open(const KIV::Core::URL& url, KIV::Core::Stream::StreamMode mode)
{
    KIV::Core::String name;
    if (IsSupportedMode(int(mode)) && !BuildFileName(url, name)) {
        if (file) {
            Close();
        }
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                                "StreamFile: file name of %u characters is too long: %.64s...",
                                url.GetPathedFileName().Length(), url.GetPathedFileName().CString());
        SetStreamDetails(url, 0);
        NotifyError(KIV::Core::Stream::StreamError::OpenFailed);
        return false;
    }
    return OpenName(url, name, mode);
}

bool StreamFile::OpenFile(const KIV::Core::String& name, KIV::Core::Stream::StreamMode mode)
{
    // The source URL only describes the file to listeners; the name is opened as it stands.
    const unsigned slash = name.RFind("/", 1);
    const unsigned start = slash == KIV::Core::String::npos ? 0 : slash + 1;
    const KIV::Core::String leaf = name.Substring(start);
    const unsigned dot = leaf.RFind(".", 1);
    KIV::Core::URL url;
    url.SetProtocol(KIV::Core::String("file"));
    url.SetPath(name.Substring(0, start));
    url.SetFileName(dot == KIV::Core::String::npos ? leaf : leaf.Substring(0, dot));
    if (dot != KIV::Core::String::npos) {
        url.SetExtension(leaf.Substring(dot + 1));
    }
    return OpenName(url, name, mode);
}

bool StreamFile::OpenName(const KIV::Core::URL& url, const KIV::Core::String& name, KIV::Core::Stream::StreamMode mode)
{
    if (file) {
        Close();
    }
    SetStreamDetails(url, int(mode));
    error = 0;

    using Mode = KIV::Core::Stream::StreamMode;
    const char* openMode = nullptr;
    int flags = 0;
    switch (int(mode) & 7) {
    case int(Mode::Write):
        openMode = "wb";
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case int(Mode::Append):
        openMode = "ab";
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    case int(Mode::Read):
        openMode = "rb";
        flags = O_RDONLY;
        break;
    default:
        SetStreamDetails(url, 0);
        return false;
    }

    // Opening a FIFO waits for its other end, for ever when there is none; without blocking
    // the open returns at once, and the kind of file is known before anything is read or
    // written. Only regular files are streams here: a FIFO, a device or a directory is refused.
    const int descriptor = open(name.CString(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    const char* kind = nullptr;
    struct stat status;
    if (descriptor < 0) {
        const int reason = errno;
        NoteError(reason);
        // A FIFO without a reader refuses a writer that would not wait, and a socket every open.
        if (reason == ENXIO && stat(name.CString(), &status) == 0 && !S_ISREG(status.st_mode)) {
            kind = KindOfFile(status.st_mode);
        }
    } else {
        const int flagsNow = fcntl(descriptor, F_GETFL);
        if (fstat(descriptor, &status) != 0) {
            NoteError(errno);
        } else if (!S_ISREG(status.st_mode)) {
            kind = KindOfFile(status.st_mode);
            NoteError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        } else if (flagsNow < 0 || fcntl(descriptor, F_SETFL, flagsNow & ~O_NONBLOCK) != 0) {
            NoteError(errno);
        } else {
            file = fdopen(descriptor, openMode);
            if (!file) {
                NoteError(errno);
            }
        }
        if (!file) {
            close(descriptor);
        }
    }
    if (kind) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Warning, "StreamFile: %s is %s, not a regular file; not opened.",
                                name.CString(), kind);
    }
    if (file && openMode[0] != 'r') {
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    if (!file) {
        SetStreamDetails(url, 0);
        NotifyError(KIV::Core::Stream::StreamError::OpenFailed);
        return false;
    }
    NotifyOpen();
    return true;
}

void StreamFile::Close()
{
    KIV::Core::Stream::Close();
    if (file) {
        if (std::fclose(file) != 0) {
            NoteError(errno);
        }
        file = nullptr;
    }
}

bool StreamFile::IsEOS() const
{
    return file && std::feof(file) != 0;
}

unsigned int StreamFile::Length() const
{
    if (!file) {
        return 0;
    }
    // Asking the file system leaves both the position and the end-of-file flag alone, which
    // moving to the end and back would not (seeking clears the flag).
    if (GetStreamMode() & (KIV::Core::Stream::StreamMode::Write | KIV::Core::Stream::StreamMode::Append)) {
        std::fflush(file);
    }
    struct stat status;
    if (fstat(fileno(file), &status) != 0) {
        return 0;
    }
    return unsigned(status.st_size);
}

unsigned int StreamFile::Tell() const
{
    if (!file) {
        return 0;
    }
    const long position = std::ftell(file);
    return position < 0 ? 0 : unsigned(position);
}

bool StreamFile::Seek(long offset, int origin)
{
    if (!file) {
        return false;
    }
    int whence = SEEK_SET;
    switch (origin) {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        return false;
    }
    return std::fseek(file, offset, whence) == 0;
}

unsigned int StreamFile::Read(void* buffer, unsigned int count)
{
    if (!file || count == 0) {
        return 0;
    }
    return unsigned(std::fread(buffer, 1, count, file));
}

unsigned int StreamFile::Write(const void* data, unsigned int count)
{
    if (!file || count == 0) {
        return 0;
    }
    // Unbuffered, stdio writes at once and loops over partial writes, so a short count is
    // the file's own answer (ENOSPC, EIO, EFBIG), kept for GetError.
    const size_t written = std::fwrite(data, 1, count, file);
    if (written < count) {
        NoteError(std::ferror(file) && errno != 0 ? errno : EIO);
    }
    return unsigned(written);
}

bool StreamFile::Flush()
{
    if (!file) {
        return false;
    }
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        NoteError(errno);
        return false;
    }
    return error == 0;
}

int StreamFile::GetError() const
{
    return error;
}

void StreamFile::NoteError(int code)
{
    if (error == 0) {
        error = code != 0 ? code : EIO;
    }
}

unsigned int StreamFile::Truncate(unsigned int)
{
    return 0;
}

bool StreamFile::IsReadReady()
{
    return true;
}

bool StreamFile::IsWriteReady()
{
    return true;
}

}
