/*
 * Tests the growable in-memory stream as a buffer with one cursor shared by reading and writing.
 * It covers seeking, cutting and inserting at both ends, erasing, growth of the capacity, and
 * copying. Streams that own their buffer are writable, while those wrapping a caller's bytes
 * refuse every change until they are assigned to, which turns them into owned copies. Streams are
 * made with new and end with RemoveReference, as the last release deletes them.
 */
#include "core/StreamMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KIV::Core;

namespace
{

// A stream holding the bytes "0123456789".
StreamMemory* MakeTenBytes()
{
    StreamMemory* stream = new StreamMemory();
    stream->Write("0123456789");
    // Writing leaves the cursor at the end, so it is put back for the tests that start reading or
    // seeking from the front.
    stream->Seek(0, 0);
    return stream;
}

std::string Contents(const StreamMemory& stream)
{
    // The length is passed explicitly, since the buffer need not end in a null. The cursor plays
    // no part, so this can be called at any point without disturbing a test.
    return std::string(reinterpret_cast<const char*>(stream.RawStream()), stream.Length());
}

}

TEST(StreamMemory, UsageExample)
{
    StreamMemory* stream = new StreamMemory();
    // The terminating null of a literal is not written: seven characters give seven bytes.
    EXPECT_EQ(stream->Write("hello, "), 7u);
    EXPECT_EQ(stream->Write(String("world")), 5u);
    EXPECT_EQ(stream->Length(), 12u);
    EXPECT_TRUE(stream->IsEOS());

    stream->Seek(0, 0);
    // Read adds no terminator; the sixth, zeroed byte ends the string.
    char text[6] = {};
    EXPECT_EQ(stream->Read(text, 5), 5u);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(stream->Tell(), 5u);

    String rest;
    // Asking for more than is left gives what there is: 12 - 5 = 7 bytes.
    EXPECT_EQ(stream->Read(rest, 100), 7u);
    EXPECT_EQ(std::string(rest.CString()), ", world");
    stream->RemoveReference();  // the last reference closes and deletes it
}

TEST(StreamMemory, Seeking)
{
    struct Case
    {
        long offset;
        int origin;
        bool succeeds;
        unsigned position;  // afterwards; the cursor starts at 5
    };
    // Origin 0 counts from the start, 1 from the cursor and 2 backwards from the end, so (3, 2)
    // lands on 10 - 3 = 7; with fseek the offset would be -3. The position just behind the last
    // byte is allowed, but one further is not: (6, 1) asks for 11 and is refused. A refused seek,
    // or an unknown origin such as 3, leaves the cursor at 5.
    const Case cases[] = {
        {3, 2, true, 7},   {0, 2, true, 10},  {10, 2, true, 0},  {11, 2, false, 5}, {11, 0, false, 5},
        {10, 0, true, 10}, {-1, 0, false, 5}, {2, 1, true, 7},   {-5, 1, true, 0},  {-6, 1, false, 5},
        {6, 1, false, 5},  {0, 3, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        StreamMemory* stream = MakeTenBytes();
        stream->Seek(5, 0);
        EXPECT_EQ(stream->Seek(c.offset, c.origin), c.succeeds);
        EXPECT_EQ(stream->Tell(), c.position);
        stream->RemoveReference();
    }

    StreamMemory* stream = MakeTenBytes();
    EXPECT_TRUE(stream->Seek(10, 0));
    EXPECT_TRUE(stream->IsEOS());
    EXPECT_FALSE(stream->IsReadReady());
    stream->RemoveReference();
}

TEST(StreamMemory, Truncating)
{
    StreamMemory* stream = MakeTenBytes();
    // Truncate returns the number of bytes it removed. It never lengthens the stream, so a size
    // beyond the end removes nothing.
    EXPECT_EQ(stream->Truncate(20), 0u);
    EXPECT_EQ(stream->Length(), 10u);
    EXPECT_EQ(stream->Truncate(4), 6u);
    // The cursor was at 0 and now stands at the new end: truncating moves it there even when it
    // was inside the kept part.
    EXPECT_EQ(stream->Tell(), 4u);
    EXPECT_EQ(Contents(*stream), "0123");
    EXPECT_EQ(stream->PopBack(1), 1u);
    EXPECT_EQ(Contents(*stream), "012");
    EXPECT_EQ(stream->PopBack(20), 3u);  // more than there is empties it
    EXPECT_EQ(stream->Length(), 0u);
    stream->RemoveReference();
}

TEST(StreamMemory, FrontAndBack)
{
    struct Case
    {
        unsigned popped;
        unsigned removed;
        const char* contents;
        unsigned position;  // the cursor starts at 6
    };
    // The cursor follows its byte as the data moves forward: 6 - 4 = 2. When its byte is among
    // those removed, it stops at 0, as in the third row.
    const Case cases[] = {{0, 0, "0123456789", 6}, {4, 4, "456789", 2}, {7, 7, "789", 0}, {20, 10, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popped);
        StreamMemory* stream = MakeTenBytes();
        stream->Seek(6, 0);
        EXPECT_EQ(stream->PopFront(c.popped), c.removed);
        EXPECT_EQ(Contents(*stream), c.contents);
        EXPECT_EQ(stream->Tell(), c.position);
        stream->RemoveReference();
    }

    StreamMemory* stream = MakeTenBytes();
    stream->Seek(2, 0);
    EXPECT_EQ(stream->PushFront("ab", 2), 2u);
    EXPECT_EQ(Contents(*stream), "ab0123456789");
    // Two bytes in front move the cursor from 2 to 4, so it still points at the same byte.
    // PushBack, in contrast, appends at the end and leaves the cursor alone.
    EXPECT_EQ(stream->Tell(), 4u);
    EXPECT_EQ(stream->PushBack("yz", 2), 2u);
    EXPECT_EQ(Contents(*stream), "ab0123456789yz");
    EXPECT_EQ(stream->Tell(), 4u);
    stream->RemoveReference();
}

TEST(StreamMemory, Erasing)
{
    struct Case
    {
        unsigned position;
        unsigned count;
        const char* contents;
        unsigned cursor;  // the cursor starts at 8
    };
    // The count is cut to what follows the position, so (5, 100) removes five bytes. The cursor is
    // not shifted with the data, unlike in PopFront; it is only held to the new length. In the
    // first row it drops from 8 to 7 because seven bytes are left, and in the second 8 still fits.
    const Case cases[] = {
        {2, 3, "0156789", 7},    // the cursor would point past the data: kept at the end
        {8, 1, "012345679", 8},
        {5, 100, "01234", 5},
        {10, 5, "0123456789", 8},  // at the end: nothing to remove
        {11, 5, "0123456789", 8},  // past the end: nothing happens
        {0, 0, "0123456789", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << ", " << c.count);
        StreamMemory* stream = MakeTenBytes();
        stream->Seek(8, 0);
        stream->Erase(c.position, c.count);
        EXPECT_EQ(Contents(*stream), c.contents);
        EXPECT_EQ(stream->Tell(), c.cursor);
        stream->RemoveReference();
    }
}

TEST(StreamMemory, Growing)
{
    StreamMemory* stream = new StreamMemory(4u);
    EXPECT_EQ(stream->GetCapacity(), 4u);
    EXPECT_EQ(stream->Write("abcdef", 6), 6u);
    // When the data no longer fits, the new capacity is the old one plus the size of the write
    // plus 256 spare bytes, here 266.
    EXPECT_EQ(stream->GetCapacity(), 4u + 6u + 256u);
    std::vector<unsigned char> big(5000, 0x5A);
    stream->Seek(0, 2);
    EXPECT_EQ(stream->Write(big.data(), 5000), 5000u);
    EXPECT_EQ(stream->Length(), 5006u);
    // The last of the 6 + 5000 bytes, which shows that the large write arrived whole.
    EXPECT_EQ(stream->RawStream()[5005], 0x5A);
    stream->RemoveReference();
}

TEST(StreamMemory, Copying)
{
    struct Case
    {
        unsigned length;
        unsigned capacity;
    };
    // A copy gets a capacity of its own, the next multiple of 256 above the length: 255 fits into
    // 256, but a length of exactly 256 already takes 512, and an empty source still gives 256.
    const Case cases[] = {{0, 256}, {255, 256}, {256, 512}, {300, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<unsigned char> bytes(c.length, 7);
        StreamMemory* source = new StreamMemory();
        source->Write(bytes.data(), c.length);
        // A cursor in the middle can be told apart from one reset to the start or left at the end.
        source->Seek(static_cast<long>(c.length / 2), 0);
        StreamMemory* copy = new StreamMemory(*source);
        EXPECT_EQ(copy->Length(), c.length);
        EXPECT_EQ(copy->GetCapacity(), c.capacity);
        EXPECT_EQ(copy->Tell(), c.length / 2);
        EXPECT_TRUE(copy->OwnsBuffer());
        // A copy is independent: writing one leaves the other alone.
        copy->Seek(0, 0);
        copy->Write("x", 1);
        // An empty source has no first byte to compare.
        if (c.length > 0) {
            EXPECT_EQ(source->RawStream()[0], 7);
        }
        // The copy holds the source's count, as every copied shared object does.
        EXPECT_EQ(copy->GetReferenceCount(), 1);
        copy->RemoveReference();
        source->RemoveReference();
    }
}

TEST(StreamMemory, Assigning)
{
    StreamMemory* source = MakeTenBytes();
    source->Seek(3, 0);
    StreamMemory* target = new StreamMemory();
    target->Write("old");
    *target = *source;
    EXPECT_EQ(Contents(*target), "0123456789");
    // Assignment takes over the cursor along with the bytes, but the target keeps its own
    // reference count.
    EXPECT_EQ(target->Tell(), 3u);
    EXPECT_EQ(target->GetReferenceCount(), 1);

    // A wrapper that is assigned to becomes an owned copy; the wrapped bytes stay as they were.
    const unsigned char wrapped[3] = {'a', 'b', 'c'};
    StreamMemory* wrapper = new StreamMemory(wrapped, 3);
    *wrapper = *source;
    EXPECT_TRUE(wrapper->OwnsBuffer());
    EXPECT_EQ(Contents(*wrapper), "0123456789");
    EXPECT_EQ(wrapped[0], 'a');

    wrapper->RemoveReference();
    target->RemoveReference();
    source->RemoveReference();
}

TEST(StreamMemory, WrappedBytesAreReadOnly)
{
    unsigned char bytes[4] = {'w', 'x', 'y', 'z'};
    StreamMemory* stream = new StreamMemory(bytes, 4);
    EXPECT_FALSE(stream->OwnsBuffer());
    // Wrapping does not copy: the stream points at the caller's array, which therefore has to
    // outlive it.
    EXPECT_EQ(stream->RawStream(), bytes);
    EXPECT_FALSE(stream->IsWriteReady());

    // Neither within the wrapped bytes nor past them does any write change them.
    EXPECT_EQ(stream->Write("A", 1), 0u);
    stream->Seek(0, 2);
    EXPECT_EQ(stream->Write("B", 1), 0u);
    EXPECT_EQ(stream->PushFront("C", 1), 0u);
    EXPECT_EQ(stream->PushBack("D", 1), 0u);
    // Removing is refused like writing, because it would change the data too.
    EXPECT_EQ(stream->PopFront(1), 0u);
    stream->Erase(0, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "wxyz");
    EXPECT_EQ(stream->Length(), 4u);

    stream->Seek(1, 0);
    char out[4] = {};
    // Three bytes remain from position 1. Peek leaves the cursor where it is, and the zeroed
    // fourth byte of out ends the string.
    EXPECT_EQ(stream->Peek(out, 10), 3u);
    EXPECT_STREQ(out, "xyz");
    EXPECT_EQ(stream->Tell(), 1u);
    stream->RemoveReference();
    EXPECT_EQ(bytes[0], 'w');  // releasing the wrapper does not free the caller's bytes
}

TEST(StreamMemory, SourceURLAndMode)
{
    StreamMemory* owned = new StreamMemory();
    owned->SetSourceURL(URL("mem://a/b"));
    // The mode combines flags: 4 for reading plus 1 for writing. A wrapper reports 4 alone.
    EXPECT_EQ(owned->GetStreamMode(), 5);
    EXPECT_EQ(std::string(owned->GetSourceURL().GetHost().CString()), "a");
    // Close drops the contents and the mode but not the object, which still needs its
    // RemoveReference.
    owned->Close();
    EXPECT_EQ(owned->GetStreamMode(), 0);
    EXPECT_EQ(owned->Length(), 0u);

    const unsigned char bytes[1] = {1};
    StreamMemory* wrapped = new StreamMemory(bytes, 1);
    wrapped->SetSourceURL(URL("mem://a/b"));
    EXPECT_EQ(wrapped->GetStreamMode(), 4);

    wrapped->RemoveReference();
    owned->RemoveReference();
}
