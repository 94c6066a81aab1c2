#include "core/StringStorage.h"

#include "core/String.h"
#include "core/StringUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace KIV::Core;

namespace KIV::Core::Testing
{

class StringStorageAccess
{
public:
    static void Shutdown() { StringStorage::OnLibraryShutdown(); }
};

}

using KIV::Core::Testing::StringStorageAccess;

TEST(StringStorage, UsageExample)
{
    // A private buffer comes from the pools, grows within its class, and goes back to a pool.
    StringStorage::ClearPools();
    char* buffer = StringStorage::ReallocString(nullptr, 0, 5, 1);
    std::memcpy(buffer, "cows!", 6);
    EXPECT_EQ(StringStorage::ReallocString(buffer, 5, 10, 1), buffer);  // 11 bytes fit the 16-byte class
    StringStorage::ReleaseString(buffer, 10);
    EXPECT_EQ(StringStorage::GetPooledCount(0), 1u);
    EXPECT_EQ(StringStorage::ReallocString(nullptr, 0, 3, 1), buffer);  // the pooled buffer is reused
    StringStorage::ReleaseString(buffer, 3);

    // Interning: the second equal text is freed and shares the first one's record.
    char* first = StringStorage::ReallocString(nullptr, 0, 5, 1);
    std::memcpy(first, "wheat", 6);
    char* second = StringStorage::ReallocString(nullptr, 0, 5, 1);
    std::memcpy(second, "wheat", 6);
    StringStorage::Handle a = StringStorage::AddString(first, 5, 1);
    StringStorage::Handle b = StringStorage::AddString(second, 5, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a->count.load(), 2);
    StringStorage::RemoveReference(a);
    StringStorage::RemoveReference(b);
}

TEST(StringStorage, SizeClasses)
{
    struct Case
    {
        std::uint64_t bytes;
        std::uint64_t classSize;
    };
    const Case cases[] = {
        {0, 16},    {1, 16},    {15, 16},    {16, 32},    {17, 32},     {31, 32},     {32, 64},
        {33, 64},   {63, 64},   {64, 128},   {65, 128},   {127, 128},   {128, 256},   {255, 256},
        {256, 384}, {300, 384}, {1023, 1024}, {1024, 2048}, {2047, 2048}, {5000, 5120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(StringStorage::GetClassSize(c.bytes), c.classSize);
    }
}

TEST(StringStorage, ReallocKeepsTheBufferOnlyBelowItsClass)
{
    struct Case
    {
        unsigned oldLength;
        unsigned newLength;
        bool same;
    };
    // A 14-character text (15 bytes) keeps its 16-byte buffer; 15 characters need 16 bytes,
    // which is not below the class, so the text moves to a 32-byte buffer.
    const Case cases[] = {{3, 14, true}, {3, 15, false}, {14, 15, false}, {20, 30, true}, {20, 31, false}, {40, 62, true}, {40, 63, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldLength << " -> " << c.newLength);
        // A spare buffer waits in the new length's pool, so a move is seen as that buffer.
        StringStorage::ClearPools();
        char* spare = StringStorage::ReallocString(nullptr, 0, c.newLength, 1);
        StringStorage::ReleaseString(spare, c.newLength + 1);
        char* buffer = StringStorage::ReallocString(nullptr, 0, c.oldLength, 1);
        std::memset(buffer, 'x', c.oldLength);
        buffer[c.oldLength] = '\0';
        char* grown = StringStorage::ReallocString(buffer, c.oldLength, c.newLength, 1);
        EXPECT_EQ(grown, c.same ? buffer : spare);
        EXPECT_EQ(std::string(grown), std::string(c.oldLength, 'x'));
        StringStorage::ReleaseString(grown, c.newLength);
    }
    StringStorage::ClearPools();
}

TEST(StringStorage, PooledGrowthTerminatesAndReleasesTheOldBuffer)
{
    StringStorage::ClearPools();
    char* spare = StringStorage::ReallocString(nullptr, 0, 20, 1);  // a 32-byte buffer
    StringStorage::ReleaseString(spare, 20);
    ASSERT_EQ(StringStorage::GetPooledCount(1), 1u);

    char* buffer = StringStorage::ReallocString(nullptr, 0, 3, 1);
    std::memcpy(buffer, "abcX", 4);  // no terminator yet: the pool path writes one
    char* grown = StringStorage::ReallocString(buffer, 3, 20, 1);
    EXPECT_EQ(grown, spare);
    EXPECT_STREQ(grown, "abc");
    EXPECT_EQ(StringStorage::GetPooledCount(0), 1u);  // the old 16-byte buffer
    StringStorage::ReleaseString(grown, 20);
}

TEST(StringStorage, ReleaseUsesTheLengthWithoutTerminator)
{
    StringStorage::ClearPools();
    char* buffer = StringStorage::ReallocString(nullptr, 0, 15, 1);  // 16 bytes need the 32 class
    StringStorage::ReleaseString(buffer, 15);                        // but 15 selects the 16 pool
    EXPECT_EQ(StringStorage::GetPooledCount(0), 1u);
    EXPECT_EQ(StringStorage::GetPooledCount(1), 0u);
    StringStorage::ReleaseString(StringStorage::ReallocString(nullptr, 0, 16, 1), 16);
    EXPECT_EQ(StringStorage::GetPooledCount(1), 1u);
    StringStorage::ClearPools();
    EXPECT_EQ(StringStorage::GetPooledCount(0), 0u);
    EXPECT_EQ(StringStorage::GetPooledCount(1), 0u);
}

TEST(StringStorage, PoolsHoldAtMost128Buffers)
{
    StringStorage::ClearPools();
    std::vector<char*> buffers;
    for (int i = 0; i < 200; ++i) {
        buffers.push_back(StringStorage::ReallocString(nullptr, 0, 3, 1));
    }
    for (char* buffer : buffers) {
        StringStorage::ReleaseString(buffer, 3);
    }
    EXPECT_EQ(StringStorage::GetPooledCount(0), StringStorage::POOL_CAPACITY);
    StringStorage::ClearPools();
}

TEST(StringStorage, EmptyStringIsNeverAllocated)
{
    EXPECT_EQ(StringStorage::empty_string[0], '\0');
    StringStorage::ReleaseString(StringStorage::empty_string, 0);  // ignored
    char* buffer = StringStorage::ReallocString(StringStorage::empty_string, 0, 4, 1);
    EXPECT_NE(buffer, StringStorage::empty_string);
    StringStorage::ReleaseString(buffer, 4);
    EXPECT_EQ(String().CString(), StringStorage::empty_string);
}

TEST(StringStorage, TextsAlikeInTheirFirst32BytesShareOneChain)
{
    const std::string prefix(32, 'p');
    String a((prefix + "one").c_str());
    String b((prefix + "two").c_str());
    String c((prefix + "three").c_str());
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == c);
    StringStorage::Handle ha = a.GetHandle();
    StringStorage::Handle hb = b.GetHandle();
    StringStorage::Handle hc = c.GetHandle();
    ASSERT_TRUE(ha && hb && hc);
    EXPECT_EQ(ha->hash, StringUtilities::FNVHash(prefix.c_str(), 32));
    EXPECT_EQ(ha->hash, hb->hash);
    // New records go directly behind the chain's first record.
    EXPECT_EQ(ha->previous, nullptr);
    EXPECT_EQ(ha->next, hc);
    EXPECT_EQ(hc->next, hb);

    // Removing the head, then a follower, keeps the chain usable for equal texts.
    a.Clear();
    String c2((prefix + "three").c_str());
    EXPECT_TRUE(c2 == c);
    EXPECT_EQ(c2.GetHandle(), hc);
    c.Clear();
    c2.Clear();
    String b2((prefix + "two").c_str());
    EXPECT_TRUE(b2 == b);
    EXPECT_EQ(b2.GetHandle(), hb);
}

TEST(StringStorage, RecordsOutlivingShutdownNeverTouchTheNewTable)
{
    String before("orphaned text");
    String sharer = before;
    ASSERT_NE(before.GetHandle(), nullptr);
    StringStorageAccess::Shutdown();

    // The storage comes back on first use; the same text gets a record in the new table.
    String after("orphaned text");
    String other("orphaned text");
    EXPECT_TRUE(after == other);
    EXPECT_NE(after.GetHandle(), before.GetHandle());
    EXPECT_STREQ(before.CString(), "orphaned text");
    // An orphan is in no table: a fresh string compared with it is interned in the new one.
    String fresh("orphaned text");
    EXPECT_FALSE(fresh == before);
    EXPECT_EQ(fresh.GetHandle(), after.GetHandle());
    fresh.Clear();

    // The orphan is freed directly; the new chain under the same hash keeps its head.
    before.Clear();
    sharer.Clear();
    String later("orphaned text");
    EXPECT_TRUE(later == after);
    EXPECT_EQ(later.GetHandle(), after.GetHandle());
    EXPECT_EQ(after.GetHandle()->count.load(), 3);
}

TEST(StringStorage, ReleaseWithoutStorageFreesDirectly)
{
    char* buffer = StringStorage::ReallocString(nullptr, 0, 5, 1);
    StringStorageAccess::Shutdown();
    StringStorage::ReleaseString(buffer, 5);  // no storage: straight to free
    EXPECT_EQ(StringStorage::GetPooledCount(0), 0u);
}
