// Memory streams: an owned buffer grown with realloc, or wrapped read-only bytes.
#include "core/StreamMemory.h"

#include <algorithm>
#include <cstdlib>  // Required for: malloc, realloc, free; growth keeps the bytes in place where it can
#include <cstring>

namespace KIV::Core
{

namespace
{

// Added to the bytes requested whenever Write or PushFront has to grow the buffer, so a run of
// small writes does not reallocate each time.
const unsigned GROWTH_MARGIN = 256;

// A copy's capacity: the next multiple of 256 strictly above the length.
unsigned CopyCapacity(unsigned length)
{
    // The division rounds down before one block is added: 10 gives 256, 256 gives 512, and an
    // empty source still gets 256.
    return (length / 256 + 1) * 256;
}

}

StreamMemory::StreamMemory() : StreamMemory(256u)
{
}

StreamMemory::StreamMemory(unsigned initialCapacity)
{
    // A zero capacity still requests one byte, because malloc(0) may return null. After a failed
    // allocation the stream is empty with capacity 0, and the next write tries again, since
    // realloc on null allocates.
    buffer = static_cast<unsigned char*>(std::malloc(initialCapacity > 0 ? initialCapacity : 1));
    capacity = buffer != nullptr ? initialCapacity : 0;
    cursor = buffer;
}

// The const_cast is only for storage: ownsBuffer is false, and the methods that change bytes check
// it first.
StreamMemory::StreamMemory(const unsigned char* data, unsigned n)
    : buffer(const_cast<unsigned char*>(data)), cursor(buffer), capacity(n), length(n), ownsBuffer(false)
{
}

StreamMemory::StreamMemory(const StreamMemory& other) : Stream(other)
{
    unsigned size = CopyCapacity(other.length);
    buffer = static_cast<unsigned char*>(std::malloc(size));
    if (buffer == nullptr) {
        // The member defaults remain: an empty, owned stream that can still grow.
        return;
    }
    capacity = size;
    length = other.length;
    if (length > 0) {
        std::memcpy(buffer, other.buffer, length);
    }
    // The position is carried over as an offset, since the two buffers have different addresses.
    cursor = buffer + (other.cursor - other.buffer);
}

StreamMemory& StreamMemory::operator=(const StreamMemory& other)
{
    if (this == &other) {
        return *this;
    }
    Stream::operator=(other);
    unsigned size = CopyCapacity(other.length);
    if (!ownsBuffer) {
        // Assigning to a wrapper turns it into an owned copy: the foreign bytes stay untouched.
        buffer = nullptr;
        capacity = 0;
        ownsBuffer = true;
    }
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(buffer, capacity + size));
    if (grown == nullptr) {
        return *this;
    }
    buffer = grown;
    capacity += size;
    length = other.length;
    if (length > 0) {
        std::memcpy(buffer, other.buffer, length);
    }
    cursor = buffer + (other.cursor - other.buffer);
    return *this;
}

StreamMemory::~StreamMemory()
{
    if (ownsBuffer) {
        std::free(buffer);
    }
}

void StreamMemory::Close()
{
    Stream::Close();
}

bool StreamMemory::IsEOS() const
{
    return cursor >= buffer + length;
}

unsigned StreamMemory::Length() const
{
    return length;
}

unsigned StreamMemory::Tell() const
{
    return static_cast<unsigned>(cursor - buffer);
}

bool StreamMemory::Seek(long offset, int origin)
{
    long base = 0;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = static_cast<long>(Tell());
        break;
    case 2:
        // Counted back from the end: Seek(3, 2) on 10 bytes is position 7.
        base = static_cast<long>(length);
        offset = -offset;
        break;
    default:
        return false;
    }
    long target = base + offset;
    // The position just past the last byte is allowed. With 10 bytes and the cursor at 4, Seek(-5,
    // 1) gives -1 and fails, leaving the cursor in place.
    if (target < 0 || target > static_cast<long>(length)) {
        return false;
    }
    cursor = buffer + target;
    return true;
}

unsigned StreamMemory::Read(void* out, unsigned n)
{
    unsigned count = Peek(out, n);
    cursor += count;
    return count;
}

unsigned StreamMemory::Peek(void* out, unsigned n)
{
    // The subtraction cannot wrap, because every method keeps the cursor at or before length. At
    // position 7 of 10, a request for 5 yields 3.
    unsigned count = std::min(n, length - Tell());
    if (count > 0) {
        std::memcpy(out, cursor, count);
    }
    return count;
}

unsigned StreamMemory::Write(const void* data, unsigned n)
{
    if (!ownsBuffer) {
        return 0;
    }
    if (n == 0) {
        return 0;
    }
    unsigned offset = Tell();
    // Writing 10 bytes at offset 250 of a 256-byte buffer needs 260, so it grows by 266 to 522.
    if (offset + n > capacity && !Reallocate(n + GROWTH_MARGIN)) {
        return 0;
    }
    std::memcpy(buffer + offset, data, n);
    cursor = buffer + offset + n;
    // Overwriting in the middle keeps the length; only a write past the old end extends it.
    length = std::max(length, offset + n);
    return n;
}

unsigned StreamMemory::Truncate(unsigned size)
{
    if (size > length) {
        return 0;
    }
    unsigned removed = length - size;
    length = size;
    // The cursor goes to the new end even if it stood earlier. No bytes are touched, so this works
    // on wrapped streams too.
    cursor = buffer + size;
    return removed;
}

unsigned StreamMemory::PushFront(const void* data, unsigned n)
{
    if (!ownsBuffer || n == 0) {
        return 0;
    }
    if (capacity < length + n && !Reallocate(n + GROWTH_MARGIN)) {
        return 0;
    }
    unsigned offset = Tell();
    // The ranges overlap, hence memmove, and the old bytes must move before the new ones land on
    // them.
    std::memmove(buffer + n, buffer, length);
    std::memcpy(buffer, data, n);
    length += n;
    // The cursor moves along with the byte it pointed at.
    cursor = buffer + offset + n;
    return n;
}

unsigned StreamMemory::PopFront(unsigned n)
{
    if (!ownsBuffer) {
        return 0;
    }
    unsigned removed = std::min(n, length);
    unsigned offset = Tell();
    std::memmove(buffer, buffer + removed, length - removed);
    length -= removed;
    // After removing 4 bytes, a cursor at 10 becomes 6, and one at 2 becomes 0 because its byte is
    // gone.
    cursor = buffer + (offset > removed ? offset - removed : 0);
    return removed;
}

void StreamMemory::Erase(unsigned position, unsigned count)
{
    if (!ownsBuffer || position > length) {
        return;
    }
    // Erasing 10 bytes from position 8 of 10 removes just 2.
    unsigned removed = std::min(count, length - position);
    std::memmove(buffer + position, buffer + position + removed, length - position - removed);
    length -= removed;
    // The cursor stays where it was, unless the data it pointed into is gone.
    if (Tell() > length) {
        cursor = buffer + length;
    }
}

// The pointer may become invalid when a write, PushFront or assignment reallocates the buffer.
const unsigned char* StreamMemory::RawStream() const
{
    return buffer;
}

unsigned StreamMemory::GetCapacity() const
{
    return capacity;
}

bool StreamMemory::OwnsBuffer() const
{
    return ownsBuffer;
}

void StreamMemory::SetSourceURL(const URL& url)
{
    SetStreamDetails(url, ownsBuffer ? 5 : 4);
}

bool StreamMemory::IsReadReady()
{
    return !IsEOS();
}

bool StreamMemory::IsWriteReady()
{
    return ownsBuffer;
}

// Takes the number of bytes to add, not the new total. On failure realloc leaves the old block
// intact, so the stream is unchanged.
bool StreamMemory::Reallocate(unsigned extra)
{
    if (!ownsBuffer) {
        return false;
    }
    // Saved before realloc, which may move the block and leave the old cursor dangling.
    unsigned offset = Tell();
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(buffer, capacity + extra));
    if (grown == nullptr) {
        return false;
    }
    buffer = grown;
    capacity += extra;
    cursor = buffer + offset;
    return true;
}

}
