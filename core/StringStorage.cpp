// String storage: the four buffer pools, the intern table and their one lock.
#include "core/StringStorage.h"

#include "core/StringUtilities.h"

#include <algorithm>
#include <cstdlib>        // Required for: std::realloc, std::free, buffers move between pools and malloc
#include <cstring>
#include <mutex>
#include <sys/single_threaded.h>  // Required for: __libc_single_threaded, the C library's own test
#include <unordered_map>

namespace KIV::Core
{

namespace
{

char emptyText[1] = {0};

struct Storage
{
    std::unordered_map<std::uint32_t, StringStorage::Record*> table;  // hash -> chain head
    char* pools[StringStorage::POOL_COUNT][StringStorage::POOL_CAPACITY] = {};
    unsigned pooled[StringStorage::POOL_COUNT] = {};
};

// Constant-initialised, so strings built by other libraries' static constructors find both.
std::mutex storageLock;
Storage* storage = nullptr;

// Holds the storage lock for a scope, except while the process has one thread: nothing can
// race then, and no thread starts inside a locked section (none calls anything that starts
// one), while starting a thread publishes what the sections before it wrote.
class StorageGuard
{
public:
    StorageGuard() : locked(!__libc_single_threaded)
    {
        if (locked) {
            storageLock.lock();
        }
    }
    ~StorageGuard()
    {
        if (locked) {
            storageLock.unlock();
        }
    }
    StorageGuard(const StorageGuard&) = delete;
    StorageGuard& operator=(const StorageGuard&) = delete;

private:
    bool locked;
};

// The pools' counts, written under the lock beside Storage::pooled and read without it: a
// request for a buffer of a class whose pool is empty goes to the heap without the lock. A
// count read as 0 while a buffer is being pooled is as if the buffer came a moment later.
std::atomic<unsigned> pooledHint[StringStorage::POOL_COUNT] = {};
std::atomic<bool> storageMade{false};  // the storage object exists, so the hints hold

void SetPooled(Storage& store, unsigned index, unsigned count)
{
    store.pooled[index] = count;
    pooledHint[index].store(count, std::memory_order_relaxed);
}

// The size class of a byte count (GetClassSize), inline for the allocation paths: the step is
// a power of two, so the division is a shift, and the step of 17 to 127 bytes is the next
// power of two (Math::ToPOT) from the highest bit of byteCount - 1.
inline std::uint64_t ClassSize(std::uint64_t byteCount)
{
    unsigned shift;
    if (byteCount >= 1024) {
        shift = 10;
    } else if (byteCount >= 128) {
        shift = 7;
    } else if (byteCount <= 16) {
        shift = 4;
    } else {
        shift = 64u - unsigned(__builtin_clzll(byteCount - 1));
    }
    return ((byteCount >> shift) + 1) << shift;
}

// Reference counts change without the lock. While the process has one thread nothing can
// race with a change and starting a thread publishes it, so plain loads and stores do then,
// as the C++ library's shared pointers do.
void CountUp(std::atomic<std::int32_t>& count)
{
    if (__libc_single_threaded) {
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else {
        count.fetch_add(1, std::memory_order_relaxed);
    }
}

// The count before the change.
std::int32_t CountDown(std::atomic<std::int32_t>& count)
{
    if (__libc_single_threaded) {
        const std::int32_t before = count.load(std::memory_order_relaxed);
        count.store(before - 1, std::memory_order_relaxed);
        return before;
    }
    return count.fetch_sub(1, std::memory_order_acq_rel);
}

// The intern hash reads at most this many bytes: texts agreeing that far share one chain.
const unsigned HASHED_BYTES = 32;

// The pooled classes, 16 to 128 bytes, are powers of two.
inline unsigned PoolIndex(std::uint64_t classSize)
{
    return unsigned(__builtin_ctzll(classSize)) - 4u;
}

// Puts a private buffer of length bytes' worth of text in its pool; false when the pool is
// full, the class has no pool or the storage is gone, and the caller frees it.
inline bool PoolLocked(char* buffer, std::uint64_t length)
{
    if (!storage) {
        return false;
    }
    const std::uint64_t classSize = ClassSize(length);
    if (classSize >= 256) {
        return false;
    }
    const unsigned index = PoolIndex(classSize);
    const unsigned count = storage->pooled[index];
    if (count >= StringStorage::POOL_CAPACITY) {
        return false;
    }
    storage->pools[index][count] = buffer;
    SetPooled(*storage, index, count + 1);
    return true;
}

// A buffer found to duplicate an interned text: back to its pool, as a released private
// buffer would go, so that the next text built of that size takes it without the heap.
inline void DiscardDuplicateLocked(char* buffer, std::uint32_t byteCount)
{
    if (!PoolLocked(buffer, byteCount)) {
        std::free(buffer);
    }
}

// Whether the first and the last word of two texts of count bytes, count at least a word,
// agree: between them they cover every byte.
template <typename Word>
inline bool SameEnds(const char* a, const char* b, std::uint32_t count)
{
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + count - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + count - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Compares a buffer just written (fresh) with a text at rest. The fresh buffer's bytes may
// still be waiting in the store queue, and a load that straddles two of the copy's stores
// waits for them to reach the cache. memcmp reads short texts with loads wider than the
// copy's stores, so those are compared here with loads no wider; long ones go to memcmp
// with the fresh buffer first, the operand whose loads it aligns as memcpy aligned the stores.
inline bool SameBytes(const char* fresh, const char* b, std::uint32_t count)
{
    const char* a = fresh;
    if (count > 16) {
        return std::memcmp(a, b, count) == 0;
    }
    if (count >= 8) {
        return SameEnds<std::uint64_t>(a, b, count);
    }
    if (count >= 4) {
        return SameEnds<std::uint32_t>(a, b, count);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

Storage* MakeStorageLocked()
{
    storage = new Storage;
    storageMade.store(true, std::memory_order_relaxed);
    return storage;
}

inline Storage& GetStorageLocked()
{
    return storage ? *storage : *MakeStorageLocked();
}

StringStorage::Handle AddStringLocked(char*& buffer, unsigned length, unsigned charSize)
{
    Storage& store = GetStorageLocked();
    const std::uint32_t byteCount = length * charSize;
    const std::uint32_t hash = StringUtilities::FNVHash(buffer, int(std::min(HASHED_BYTES, byteCount)));

    auto chain = store.table.find(hash);
    if (chain != store.table.end()) {
        for (StringStorage::Record* record = chain->second; record; record = record->next) {
            if (record->byteCount != byteCount || !SameBytes(buffer, record->text, byteCount)) {
                continue;
            }
            // A record whose count already reached 0 is being freed by the thread that
            // released it; it must not be revived, so a fresh record is made instead.
            std::int32_t count = record->count.load(std::memory_order_relaxed);
            while (count > 0 && !record->count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
            }
            if (count > 0) {
                DiscardDuplicateLocked(buffer, byteCount);
                buffer = record->text;
                return record;
            }
        }
    }

    StringStorage::Record* record = new StringStorage::Record;
    record->text = buffer;
    record->hash = hash;
    record->byteCount = byteCount;
    if (chain == store.table.end()) {
        store.table.emplace(hash, record);
    } else {
        StringStorage::Record* head = chain->second;
        record->previous = head;
        record->next = head->next;
        if (head->next) {
            head->next->previous = record;
        }
        head->next = record;
    }
    return record;
}

}

char* const StringStorage::empty_string = emptyText;

std::uint64_t StringStorage::GetClassSize(std::uint64_t byteCount)
{
    return ClassSize(byteCount);
}

char* StringStorage::ReallocString(char* buffer, unsigned oldLength, unsigned newLength, unsigned charSize)
{
    if (buffer == empty_string) {
        buffer = nullptr;
    }
    const std::uint64_t newBytes = std::uint64_t(charSize) * (std::uint64_t(newLength) + 1);
    if (buffer && newBytes < ClassSize(std::uint64_t(charSize) * (std::uint64_t(oldLength) + 1))) {
        return buffer;
    }

    const std::uint64_t classSize = ClassSize(newBytes);
    if (classSize < 256 && (!storageMade.load(std::memory_order_relaxed) ||
                            pooledHint[PoolIndex(classSize)].load(std::memory_order_relaxed) > 0)) {
        char* pooled = nullptr;
        {
            StorageGuard lock;
            Storage& store = GetStorageLocked();
            const unsigned index = PoolIndex(classSize);
            // The count is read once: each read after a store waits for that store.
            const unsigned count = store.pooled[index];
            if (count > 0) {
                pooled = store.pools[index][count - 1];
                SetPooled(store, index, count - 1);
            }
        }
        if (pooled) {
            if (buffer) {
                const std::size_t kept = std::size_t(std::min(oldLength, newLength)) * charSize;
                std::memcpy(pooled, buffer, kept);
                std::memset(pooled + kept, 0, charSize);
                ReleaseString(buffer, oldLength);
            }
            return pooled;
        }
    }
    return static_cast<char*>(std::realloc(buffer, classSize));
}

void StringStorage::ReleaseString(char* buffer, unsigned length)
{
    if (!buffer || buffer == empty_string) {
        return;
    }
    {
        StorageGuard lock;
        if (PoolLocked(buffer, length)) {
            return;
        }
    }
    std::free(buffer);
}

StringStorage::Handle StringStorage::AddString(char*& buffer, unsigned length, unsigned charSize)
{
    StorageGuard lock;
    return AddStringLocked(buffer, length, charSize);
}

StringStorage::Handle StringStorage::Share(char*& buffer, unsigned length, unsigned charSize, Handle& handle)
{
    StorageGuard lock;
    std::atomic_ref<Handle> shared(handle);
    Handle existing = shared.load(std::memory_order_relaxed);
    if (existing) {
        return existing;
    }
    Handle record = AddStringLocked(buffer, length, charSize);
    // Readers that find the handle without the lock must also see the new buffer pointer.
    shared.store(record, std::memory_order_release);
    return record;
}

StringStorage::Handle StringStorage::ShareLike(char*& buffer, unsigned length, unsigned charSize, Handle& handle,
                                               Handle known)
{
    StorageGuard lock;
    std::atomic_ref<Handle> shared(handle);
    Handle existing = shared.load(std::memory_order_relaxed);
    if (existing) {
        return existing;
    }
    // The table holds at most one live record per text, and known is live (its string holds
    // it): with the same bytes it is the record the chain walk would stop at. An orphan is in
    // no table, so interning would make a new record instead.
    const std::uint32_t byteCount = length * charSize;
    Handle record = nullptr;
    if (!known->orphan && known->byteCount == byteCount && SameBytes(buffer, known->text, byteCount)) {
        CountUp(known->count);
        DiscardDuplicateLocked(buffer, byteCount);
        buffer = known->text;
        record = known;
    } else {
        record = AddStringLocked(buffer, length, charSize);
    }
    shared.store(record, std::memory_order_release);
    return record;
}

void StringStorage::AddReference(Handle handle)
{
    if (handle) {
        CountUp(handle->count);
    }
}

void StringStorage::RemoveReference(Handle handle)
{
    if (!handle || CountDown(handle->count) != 1) {
        return;
    }
    {
        StorageGuard lock;
        // An orphan belongs to a storage object that no longer exists: a new table may hold
        // a chain under the same hash, which must not lose its head.
        if (!handle->orphan) {
            if (handle->previous) {
                handle->previous->next = handle->next;
                if (handle->next) {
                    handle->next->previous = handle->previous;
                }
            } else {
                auto chain = storage->table.find(handle->hash);
                if (handle->next) {
                    chain->second = handle->next;
                    handle->next->previous = nullptr;
                } else {
                    storage->table.erase(chain);
                }
            }
        }
    }
    std::free(handle->text);
    delete handle;
}

void StringStorage::ClearPools()
{
    StorageGuard lock;
    if (!storage) {
        return;
    }
    for (unsigned index = 0; index < POOL_COUNT; ++index) {
        for (unsigned i = 0; i < storage->pooled[index]; ++i) {
            std::free(storage->pools[index][i]);
        }
        SetPooled(*storage, index, 0);
    }
}

unsigned StringStorage::GetPooledCount(unsigned poolIndex)
{
    StorageGuard lock;
    if (!storage || poolIndex >= POOL_COUNT) {
        return 0;
    }
    return storage->pooled[poolIndex];
}

void StringStorage::OnLibraryShutdown()
{
    ClearPools();
    StorageGuard lock;
    if (!storage) {
        return;
    }
    for (auto& chain : storage->table) {
        for (Record* record = chain.second; record; record = record->next) {
            record->orphan = true;
        }
    }
    delete storage;
    storage = nullptr;
    storageMade.store(false, std::memory_order_relaxed);
}

}
