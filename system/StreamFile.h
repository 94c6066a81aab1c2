// A stream over a local file, opened without text translation for writing ("wb", creating or
// truncating), appending ("ab") or reading ("rb"). Writes are not buffered: each one reaches
// the file before it returns, so its count is what the file took and a full disk shows at
// once. Copies share one open file: only one of them may close it. The stream is reference
// counted: release it with RemoveReference, which closes it.
#pragma once

#include "system/Export.h"

#include "core/Stream.h"

#include <cstdio>

namespace KIV::System
{

class KIV_SYSTEM_API StreamFile : public KIV::Core::Stream
{
public:
    StreamFile();                                        // no file: the stream is closed
    StreamFile(const StreamFile& other);
    StreamFile& operator=(const StreamFile& other);
    ~StreamFile() override;                              // does not close; releasing does

    // Opens the file named by the URL's path, file name and extension ("|" read as ":").
    // The mode must be exactly one of write, append or read; any other combination returns
    // false and tells no listener. A failed open tells the listeners OpenFailed. Only a
    // regular file opens: a FIFO, a device, a socket or a directory is refused at once, never
    // waited on, with one log line (GetError gives EISDIR for a directory, else EINVAL or ENXIO).
    bool Open(const KIV::Core::URL& url, KIV::Core::Stream::StreamMode mode);
    // The same for the local file of exactly this name: nothing of it is read as URL syntax
    // and no "|" is rewritten, for names joined part by part.
    bool OpenFile(const KIV::Core::String& name, KIV::Core::Stream::StreamMode mode);

    // Every operation below but Close requires an open file.
    void Close() override;
    bool IsEOS() const override;                         // true once a read hit the end
    unsigned int Length() const override;                // keeps the position
    unsigned int Tell() const override;
    bool Seek(long offset, int origin) override;         // origin 0 start, 1 current, 2 end
    using KIV::Core::Stream::Read;
    unsigned int Read(void* buffer, unsigned int count) override;
    using KIV::Core::Stream::Write;
    unsigned int Write(const void* data, unsigned int count) override;
    unsigned int Truncate(unsigned int length) override; // not supported: returns 0
    bool Flush();                                        // fsync: false unless all written is on the disk
    int GetError() const;                                // errno of the first failed open, write, flush or close; 0 for none
    bool IsReadReady() override;                         // a local file never waits
    bool IsWriteReady() override;

    // The name Open uses for a URL: path, file name and, when there is one, "." and the
    // extension, with every "|" turned into ":". False when the name exceeds the longest
    // name a file can have here, in which case nothing may be opened for it.
    static bool IsSupportedMode(int mode);   // exactly one of write, append and read

    static bool BuildFileName(const KIV::Core::URL& url, KIV::Core::String& name);

private:
    bool OpenName(const KIV::Core::URL& url, const KIV::Core::String& name, KIV::Core::Stream::StreamMode mode);
    void NoteError(int code);  // keeps the first

    std::FILE* file = nullptr;
    int error = 0;
};

}
