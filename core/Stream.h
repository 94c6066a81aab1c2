// The abstract, reference-counted byte stream behind all input and output: files, memory,
// HTTP and cached remote files derive from it. Streams are made with one reference and
// close and delete themselves when the last one goes: release them with RemoveReference,
// never delete them. A stream and its listeners are used by one thread at a time.
#pragma once

#include "core/Export.h"
#include "core/ReferenceCountable.h"
#include "core/String.h"
#include "core/URL.h"

#include <list>

namespace KIV::Core
{

class StreamListener;

class KIV_CORE_API Stream : public ReferenceCountable
{
public:
    // Mode bits, combined with |. Remote is added by network-backed streams.
    enum class StreamMode : int
    {
        Closed = 0,
        Write = 1,
        Append = 2,
        Read = 4,
        Remote = 8,
    };

    enum class StreamError : int
    {
        OpenFailed = 1,  // the file or remote file behind the stream failed to open
    };

    Stream();
    Stream(const Stream& other);  // copies the count, the source URL, the mode and the listeners
    Stream& operator=(const Stream& other);
    ~Stream() override;

    // Lifetime and position
    virtual void Close();  // mode 0; implementations release their resource first
    virtual bool IsEOS() const;
    virtual unsigned Length() const = 0;
    virtual unsigned Tell() const = 0;
    virtual bool Seek(long offset, int origin) = 0;  // origin 0 start, 1 current, 2 end

    // Reading
    virtual unsigned Read(String& out, unsigned n);           // appends up to n bytes to out
    virtual unsigned Read(Stream* destination, unsigned n);   // counts only what destination took
    virtual unsigned Read(void* buffer, unsigned n) = 0;
    virtual unsigned Peek(void* buffer, unsigned n);          // reads, then seeks back

    // Writing
    virtual unsigned Write(const String& text);  // the characters, without terminator
    virtual unsigned Write(const char* text);    // up to the zero byte, without it
    virtual unsigned Write(Stream* source, unsigned n);
    virtual unsigned Write(const void* data, unsigned n) = 0;
    virtual unsigned Truncate(unsigned length) = 0;

    // Ends
    virtual unsigned PushFront(const void* data, unsigned n);  // 0: only memory streams insert in front
    virtual unsigned PushBack(const void* data, unsigned n);   // writes at the end, keeps the position
    virtual unsigned PopFront(unsigned n);                     // 0: only memory streams remove in front
    virtual unsigned PopBack(unsigned n);                      // cuts n bytes (all when n passes the length)

    virtual bool IsReadReady() = 0;
    virtual bool IsWriteReady() = 0;

    int GetStreamMode() const;
    const URL& GetSourceURL() const;

    // Listeners are not owned; they are called in attach order and may detach while called.
    void AttachListener(StreamListener* listener);  // no duplicate check
    void DetachListener(StreamListener* listener);  // the first equal entry

protected:
    void OnReferenceDeactivate() override;  // closes and deletes the stream

    void SetStreamDetails(const URL& url, int mode);
    void NotifyOpen();
    void NotifyError(StreamError error);

private:
    URL sourceURL;
    int streamMode = 0;
    std::list<StreamListener*> listeners;
};

inline int operator|(Stream::StreamMode a, Stream::StreamMode b)
{
    return static_cast<int>(a) | static_cast<int>(b);
}

inline int operator|(int a, Stream::StreamMode b)
{
    return a | static_cast<int>(b);
}

inline int operator&(int a, Stream::StreamMode b)
{
    return a & static_cast<int>(b);
}

}
