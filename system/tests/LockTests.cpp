#include "system/Lock.h"

#include "system/Semaphore.h"
#include "system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace KIV::System;

namespace
{

using Numbers = Lock<std::vector<int>>;

// A reader that stays inside its section until told to leave.
struct Reader : Threadable
{
    void Run() override
    {
        Numbers::ReadGuard reading(*numbers);
        seen = static_cast<int>(numbers->size());
        inside.Signal(1);
        leave.Wait();
    }
    Numbers* numbers = nullptr;
    Semaphore inside;
    Semaphore leave;
    int seen = -1;
};

struct Writer : Threadable
{
    void Run() override
    {
        starting.Signal(1);
        Numbers::WriteGuard writing(*numbers);
        entered.store(true);
        numbers->push_back(4);
        inside.Signal(1);
    }
    Numbers* numbers = nullptr;
    Semaphore starting;
    Semaphore inside;
    std::atomic<bool> entered{false};
};

// Leaves its write section by an early return; the guard must still end it.
bool AppendPositive(Numbers& numbers, int value)
{
    Numbers::WriteGuard writing(numbers);
    if (value <= 0) {
        return false;
    }
    numbers.push_back(value);
    return true;
}

}

TEST(Lock, UsageExample)
{
    Numbers numbers;  // a vector with a reader/writer lock
    {
        Numbers::WriteGuard writing(numbers);
        numbers.push_back(1);
    }
    {
        Numbers::ReadGuard reading(numbers);
        EXPECT_EQ(numbers.size(), 1u);
    }
    numbers.BeginWrite();
    numbers.push_back(2);
    numbers.EndWrite();
    numbers.BeginRead();
    EXPECT_EQ(numbers.back(), 2);
    numbers.EndRead();
}

TEST(Lock, EveryPathOutOfAWriterReleases)
{
    Numbers numbers;
    EXPECT_FALSE(AppendPositive(numbers, -1));
    EXPECT_TRUE(AppendPositive(numbers, 3));  // would block for ever after a leaked section
    Numbers::ReadGuard reading(numbers);
    EXPECT_EQ(numbers.size(), 1u);
}

TEST(Lock, ReadersShareAndAWriterWaitsForAllOfThem)
{
    Numbers numbers;
    numbers.assign({1, 2, 3});

    Reader readers[3];
    Thread readerThreads[3];
    Writer writer;
    Thread writerThread;
    for (Reader& reader : readers) {
        reader.numbers = &numbers;
    }
    writer.numbers = &numbers;

    ASSERT_TRUE(readerThreads[0].Start(&readers[0]));
    ASSERT_TRUE(readerThreads[1].Start(&readers[1]));
    readers[0].inside.Wait();
    readers[1].inside.Wait();

    ASSERT_TRUE(writerThread.Start(&writer));
    writer.starting.Wait();

    // A third reader joins the two inside even though a writer is waiting.
    ASSERT_TRUE(readerThreads[2].Start(&readers[2]));
    readers[2].inside.Wait();
    EXPECT_FALSE(writer.entered.load());

    readers[1].leave.Signal(1);
    readerThreads[1].Wait();
    readers[0].leave.Signal(1);
    readerThreads[0].Wait();
    EXPECT_FALSE(writer.entered.load());  // one reader is still inside

    readers[2].leave.Signal(1);
    writer.inside.Wait();
    writerThread.Wait();
    readerThreads[2].Wait();

    for (const Reader& reader : readers) {
        EXPECT_EQ(reader.seen, 3);  // no reader saw the writer's change
    }
    Numbers::ReadGuard reading(numbers);
    EXPECT_EQ(numbers.size(), 4u);
}

// The lock has no owner: a read begun on one thread may be ended on another, after which a
// writer gets in.
TEST(Lock, AReadMayEndOnAnotherThread)
{
    struct Ender : Threadable
    {
        void Run() override { numbers->EndRead(); }
        Numbers* numbers = nullptr;
    } ender;
    Numbers numbers;
    numbers.BeginRead();
    ender.numbers = &numbers;
    Thread thread;
    ASSERT_TRUE(thread.Start(&ender));
    thread.Wait();
    EXPECT_TRUE(AppendPositive(numbers, 5));  // would wait for ever while the read were open
}

// Writers and readers on several threads at once: a writer changes the two values together,
// so a reader that ever sees them differ, or a count that comes out short, is a broken lock.
TEST(Lock, WritersExcludeEveryoneUnderLoad)
{
    struct Worker : Threadable
    {
        void Run() override
        {
            for (int i = 0; i < 20000; ++i) {
                if (i % 4 == 0) {
                    Numbers::WriteGuard writing(*numbers);
                    ++(*numbers)[0];
                    ++(*numbers)[1];
                } else {
                    Numbers::ReadGuard reading(*numbers);
                    torn += (*numbers)[0] != (*numbers)[1];
                }
            }
        }
        Numbers* numbers = nullptr;
        int torn = 0;
    };
    Numbers numbers;
    numbers.assign({0, 0});
    Worker workers[4];
    Thread threads[4];
    for (int i = 0; i < 4; ++i) {
        workers[i].numbers = &numbers;
        ASSERT_TRUE(threads[i].Start(&workers[i]));
    }
    for (Thread& thread : threads) {
        thread.Wait();
    }
    for (const Worker& worker : workers) {
        EXPECT_EQ(worker.torn, 0);
    }
    EXPECT_EQ(numbers[0], 4 * 5000);
    EXPECT_EQ(numbers[1], 4 * 5000);
}
