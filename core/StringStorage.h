// The shared back end of every string: private text buffers recycled through four pooled
// size classes (16, 32, 64 and 128 bytes), and an intern table in which equal texts share one
// reference-counted buffer. The storage object is created on first use and deleted when the
// core unloads; buffers and records that outlive it are freed directly.
//
// Thread safety: one mutex guards the pools and the intern table (left alone while the
// process has only one thread), and reference counts are atomic, so strings may be created, copied, compared and released on any thread. A single
// string object still belongs to one writer at a time, like any other value.
#pragma once

#include "core/Export.h"

#include <atomic>   // Required for: std::atomic, reference counts change without the lock
#include <cstdint>

namespace KIV::Core
{

class CoreLibraryInitialiser;

namespace Testing
{
class StringStorageAccess;
}

class KIV_CORE_API StringStorage
{
public:
    // One record per distinct interned text. Strings hold pointers to records as handles.
    struct Record
    {
        char* text = nullptr;                 // NUL-terminated, from malloc, owned by the record
        std::atomic<std::int32_t> count{1};   // strings sharing the text
        Record* next = nullptr;               // chain of records whose texts hash alike
        Record* previous = nullptr;
        std::uint32_t hash = 0;
        std::uint32_t byteCount = 0;          // text bytes without the terminator
        bool orphan = false;                  // outlived the storage: freed directly at count 0
    };
    using Handle = Record*;

    // A single zero byte in static data: the value of every empty string. Never handed to
    // the allocator.
    static char* const empty_string;

    // --- Private buffers ---

    // A buffer for newLength characters and a terminator; empty_string counts as no buffer.
    // Keeps the given buffer while the new byte count stays below its size class; else takes
    // a pooled buffer (copying and terminating the old contents, and giving the old buffer
    // back) or reallocates to the new size class (contents kept, no terminator written).
    static char* ReallocString(char* buffer, unsigned oldLength, unsigned newLength, unsigned charSize);
    // Gives a private buffer back to its pool, or frees it when the pool is full, the class has
    // no pool or the storage is gone. length is the character count without the terminator.
    static void ReleaseString(char* buffer, unsigned length);

    // --- Intern table ---

    // Interns a private buffer and returns its record with one reference for the caller. The
    // buffer is always consumed: it becomes the record's text, or it is freed and buffer is
    // set to the text of the record that already holds the same characters.
    static Handle AddString(char*& buffer, unsigned length, unsigned charSize);
    // As AddString for a string's own fields, with the handle checked again under the lock:
    // when another thread interned the string first, its handle is returned and nothing
    // changes. Returns the handle without an extra reference; the string owns the one taken.
    static Handle Share(char*& buffer, unsigned length, unsigned charSize, Handle& handle);
    // As Share, for a string about to be compared with one that holds the record known: when
    // the texts are the same that record is the one interning would find, and it is shared
    // without hashing the text or searching the table. known must stay held meanwhile.
    static Handle ShareLike(char*& buffer, unsigned length, unsigned charSize, Handle& handle, Handle known);
    static void AddReference(Handle handle);     // null does nothing
    static void RemoveReference(Handle handle);  // null does nothing; the last one frees the record

    // Frees every pooled buffer.
    static void ClearPools();

    // --- Diagnostics ---

    // The size class of a byte count: 16, 32, 64, 128, 256, then steps of 128 up to 1023 and
    // of 1024 above.
    static std::uint64_t GetClassSize(std::uint64_t byteCount);
    static unsigned GetPooledCount(unsigned poolIndex);  // 0 to 3 for the classes 16 to 128

    static constexpr unsigned POOL_COUNT = 4;
    static constexpr unsigned POOL_CAPACITY = 128;

private:
    friend class CoreLibraryInitialiser;
    friend class Testing::StringStorageAccess;

    // Runs last when the core unloads: frees the pools and deletes the storage object. Records
    // still held by live strings stay valid as orphans and are freed when their count reaches 0.
    static void OnLibraryShutdown();

    StringStorage() = delete;
};

}
