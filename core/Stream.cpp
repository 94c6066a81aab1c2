// The stream base: default forms of the overloads, listeners and the self-deleting release.
#include "core/Stream.h"

#include "core/StreamListener.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KIV::Core
{

namespace
{

const unsigned COPY_CHUNK_SIZE = 1024;

}

Stream::Stream() = default;

// The listener pointers are copied, not the listeners, so the same listeners hear from both
// streams.
Stream::Stream(const Stream& other)
    : ReferenceCountable(other), sourceURL(other.sourceURL), streamMode(other.streamMode), listeners(other.listeners)
{
}

Stream& Stream::operator=(const Stream& other)
{
    if (this != &other) {
        sourceURL = other.sourceURL;
        streamMode = other.streamMode;
        listeners = other.listeners;
    }
    return *this;
}

Stream::~Stream() = default;

// Close runs here and not in the destructor because the object is still whole, so the virtual call
// reaches the derived class's version. Nothing may touch the stream after the delete.
void Stream::OnReferenceDeactivate()
{
    Close();
    delete this;
}

void Stream::Close()
{
    streamMode = 0;
}

// An empty stream is at its end from the start, since 0 >= 0.
bool Stream::IsEOS() const
{
    return Tell() >= Length();
}

// A short read does not end the loop, only a read of 0 bytes does. With n = 2500 and full reads
// the chunks are 1024, 1024 and 452 bytes; what out held before stays in front of them.
unsigned Stream::Read(String& out, unsigned n)
{
    char chunk[COPY_CHUNK_SIZE];
    unsigned total = 0;
    while (total < n) {
        unsigned count = Read(chunk, std::min(n - total, COPY_CHUNK_SIZE));
        if (count == 0) {
            break;
        }
        out.Append(chunk, count);
        total += count;
    }
    return total;
}

unsigned Stream::Read(Stream* destination, unsigned n)
{
    if (destination == nullptr) {
        return 0;
    }
    unsigned char chunk[COPY_CHUNK_SIZE];
    unsigned total = 0;
    while (total < n) {
        unsigned count = Read(chunk, std::min(n - total, COPY_CHUNK_SIZE));
        if (count == 0) {
            break;
        }
        unsigned accepted = destination->Write(chunk, count);
        // The cap keeps total within n even if the destination reports more bytes than it was
        // handed.
        total += std::min(accepted, count);
        // If the destination takes 1000 of 1024 bytes, the seek goes back 24, so the next read
        // starts at the first byte refused.
        if (accepted < count) {
            // Give the refused bytes back to this stream where it can seek, so they are
            // not lost; either way the copy ends here.
            Seek(-static_cast<long>(count - accepted), 1);
            break;
        }
    }
    return total;
}

// The position is saved before the read and restored as an absolute offset, so a short read needs
// no handling of its own.
unsigned Stream::Peek(void* buffer, unsigned n)
{
    unsigned position = Tell();
    unsigned count = Read(buffer, n);
    Seek(static_cast<long>(position), 0);
    return count;
}

unsigned Stream::Write(const String& text)
{
    return Write(static_cast<const void*>(text.CString()), text.Length());
}

unsigned Stream::Write(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    return Write(static_cast<const void*>(text), static_cast<unsigned>(std::strlen(text)));
}

// The source drives the copy and calls back into this stream's Write for raw bytes, chunk by
// chunk. An override of Read(Stream*, unsigned) must therefore not be built on this overload, or
// the two would call each other without end.
unsigned Stream::Write(Stream* source, unsigned n)
{
    if (source == nullptr) {
        return 0;
    }
    return source->Read(this, n);
}

unsigned Stream::PushFront(const void*, unsigned)
{
    return 0;
}

// With 100 bytes and the position at 40, the data is written from 100 on and the position returns
// to 40.
unsigned Stream::PushBack(const void* data, unsigned n)
{
    unsigned position = Tell();
    Seek(0, 2);
    unsigned count = Write(data, n);
    Seek(static_cast<long>(position), 0);
    return count;
}

unsigned Stream::PopFront(unsigned)
{
    return 0;
}

// With a length of 10, n = 4 truncates to 6. The test for n >= length keeps the unsigned
// subtraction from wrapping round to a huge length.
unsigned Stream::PopBack(unsigned n)
{
    unsigned length = Length();
    return Truncate(n >= length ? 0 : length - n);
}

int Stream::GetStreamMode() const
{
    return streamMode;
}

const URL& Stream::GetSourceURL() const
{
    return sourceURL;
}

void Stream::AttachListener(StreamListener* listener)
{
    listeners.push_back(listener);
}

// A listener attached twice needs two calls to be gone; one that is not attached is ignored.
void Stream::DetachListener(StreamListener* listener)
{
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) {
        listeners.erase(found);
    }
}

void Stream::SetStreamDetails(const URL& url, int mode)
{
    sourceURL = url;
    streamMode = mode;
}

// A listener detached during the round still gets its call from the copy, so it must stay alive
// until the round ends. One attached during the round is first called in the next.
void Stream::NotifyOpen()
{
    // A listener may detach itself or others while it is called: walk a copy.
    std::vector<StreamListener*> snapshot(listeners.begin(), listeners.end());
    for (StreamListener* listener : snapshot) {
        listener->OnStreamOpen(this);
    }
}

void Stream::NotifyError(StreamError error)
{
    std::vector<StreamListener*> snapshot(listeners.begin(), listeners.end());
    for (StreamListener* listener : snapshot) {
        listener->OnStreamError(this, error);
    }
}

StreamListener::~StreamListener() = default;

void StreamListener::OnStreamOpen(Stream*)
{
}

void StreamListener::OnStreamError(Stream*, Stream::StreamError)
{
}

}
