// String storage: the four buffer pools, the intern table and their one lock.
#include "core/StringStorage.h"

#include "core/Math.h"
#include "core/StringUtilities.h"

#include <algorithm>
#include <cstdlib>        // Required for: std::realloc, std::free, buffers move between pools and malloc
#include <cstring>
#include <mutex>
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

// The intern hash reads at most this many bytes: texts agreeing that far share one chain.
const unsigned HASHED_BYTES = 32;

unsigned PoolIndex(std::uint64_t classSize)
{
    unsigned index = 0;
    while (classSize > 16) {
        classSize >>= 1;
        ++index;
    }
    return index;
}

Storage& GetStorageLocked()
{
    if (!storage) {
        storage = new Storage;
    }
    return *storage;
}

StringStorage::Handle AddStringLocked(char*& buffer, unsigned length, unsigned charSize)
{
    Storage& store = GetStorageLocked();
    const std::uint32_t byteCount = length * charSize;
    const std::uint32_t hash = StringUtilities::FNVHash(buffer, int(std::min(HASHED_BYTES, byteCount)));

    auto chain = store.table.find(hash);
    if (chain != store.table.end()) {
        for (StringStorage::Record* record = chain->second; record; record = record->next) {
            if (record->byteCount != byteCount || std::memcmp(record->text, buffer, byteCount) != 0) {
                continue;
            }
            // A record whose count already reached 0 is being freed by the thread that
            // released it; it must not be revived, so a fresh record is made instead.
            std::int32_t count = record->count.load(std::memory_order_relaxed);
            while (count > 0 && !record->count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
            }
            if (count > 0) {
                std::free(buffer);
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
    std::uint64_t step;
    if (byteCount >= 1024) {
        step = 1024;
    } else if (byteCount >= 128) {
        step = 128;
    } else if (byteCount <= 16) {
        step = 16;
    } else {
        step = std::uint64_t(Math::ToPOT(int(byteCount)));  // 17 to 127 here
    }
    return step * (byteCount / step + 1);
}

char* StringStorage::ReallocString(char* buffer, unsigned oldLength, unsigned newLength, unsigned charSize)
{
    if (buffer == empty_string) {
        buffer = nullptr;
    }
    const std::uint64_t newBytes = std::uint64_t(charSize) * (std::uint64_t(newLength) + 1);
    if (buffer && newBytes < GetClassSize(std::uint64_t(charSize) * (std::uint64_t(oldLength) + 1))) {
        return buffer;
    }

    const std::uint64_t classSize = GetClassSize(newBytes);
    if (classSize < 256) {
        char* pooled = nullptr;
        {
            std::lock_guard<std::mutex> lock(storageLock);
            Storage& store = GetStorageLocked();
            unsigned& count = store.pooled[PoolIndex(classSize)];
            if (count > 0) {
                pooled = store.pools[PoolIndex(classSize)][--count];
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
        std::lock_guard<std::mutex> lock(storageLock);
        if (storage) {
            const std::uint64_t classSize = GetClassSize(length);
            if (classSize < 256) {
                const unsigned index = PoolIndex(classSize);
                if (storage->pooled[index] < POOL_CAPACITY) {
                    storage->pools[index][storage->pooled[index]++] = buffer;
                    return;
                }
            }
        }
    }
    std::free(buffer);
}

StringStorage::Handle StringStorage::AddString(char*& buffer, unsigned length, unsigned charSize)
{
    std::lock_guard<std::mutex> lock(storageLock);
    return AddStringLocked(buffer, length, charSize);
}

StringStorage::Handle StringStorage::Share(char*& buffer, unsigned length, unsigned charSize, Handle& handle)
{
    std::lock_guard<std::mutex> lock(storageLock);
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

void StringStorage::AddReference(Handle handle)
{
    if (handle) {
        handle->count.fetch_add(1, std::memory_order_relaxed);
    }
}

void StringStorage::RemoveReference(Handle handle)
{
    if (!handle || handle->count.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(storageLock);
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
    std::lock_guard<std::mutex> lock(storageLock);
    if (!storage) {
        return;
    }
    for (unsigned index = 0; index < POOL_COUNT; ++index) {
        for (unsigned i = 0; i < storage->pooled[index]; ++i) {
            std::free(storage->pools[index][i]);
        }
        storage->pooled[index] = 0;
    }
}

unsigned StringStorage::GetPooledCount(unsigned poolIndex)
{
    std::lock_guard<std::mutex> lock(storageLock);
    if (!storage || poolIndex >= POOL_COUNT) {
        return 0;
    }
    return storage->pooled[poolIndex];
}

void StringStorage::OnLibraryShutdown()
{
    ClearPools();
    std::lock_guard<std::mutex> lock(storageLock);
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
}

}
