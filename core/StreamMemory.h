// A stream over memory: either a growable buffer it owns, or foreign bytes it only wraps.
// A wrapped stream is read-only: it never writes to, grows or moves the caller's bytes, and
// the caller keeps them alive while the stream lives.
#pragma once

#include "core/Export.h"
#include "core/Stream.h"

namespace KIV::Core
{

class KIV_CORE_API StreamMemory : public Stream
{
public:
    StreamMemory();                                     // owned, capacity 256
    explicit StreamMemory(unsigned capacity);           // owned
    StreamMemory(const unsigned char* data, unsigned n);  // wraps without copying
    StreamMemory(const StreamMemory& other);            // always an owned copy
    StreamMemory& operator=(const StreamMemory& other);
    ~StreamMemory() override;

    using Stream::Read;
    using Stream::Write;
    using Stream::Peek;

    void Close() override;  // the buffer and its contents stay
    bool IsEOS() const override;
    unsigned Length() const override;
    unsigned Tell() const override;
    bool Seek(long offset, int origin) override;  // origin 2 counts offset back from the end

    unsigned Read(void* buffer, unsigned n) override;
    unsigned Peek(void* buffer, unsigned n) override;
    unsigned Write(const void* data, unsigned n) override;  // 0 when wrapped or when it cannot grow
    unsigned Truncate(unsigned size) override;               // bytes removed; 0 above the length

    unsigned PushFront(const void* data, unsigned n) override;
    unsigned PopFront(unsigned n) override;  // the count removed
    void Erase(unsigned position, unsigned count);  // nothing past the end

    const unsigned char* RawStream() const;
    unsigned GetCapacity() const;
    bool OwnsBuffer() const;
    void SetSourceURL(const URL& url);  // mode 5 when owned, 4 when wrapped

    bool IsReadReady() override;   // not at the end
    bool IsWriteReady() override;  // always true

private:
    bool Reallocate(unsigned extra);

    unsigned char* buffer = nullptr;
    unsigned char* cursor = nullptr;
    unsigned capacity = 0;
    unsigned length = 0;
    bool ownsBuffer = true;
};

}
