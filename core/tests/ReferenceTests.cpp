/*
 * Tests the smart holder over an intrusive count by watching two things: the count of the object
 * and how often it was freed. Holders take over a first reference through Adopt, share it by
 * copying, and hand it on by moving or Release. The tests cover these paths in one table, then
 * replacement, conversion from derived to base, and growth inside a vector. The last test fixes
 * the order within a release: the holder is emptied before the old object is destroyed.
 */
#include "core/Reference.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace KIV::Core;

namespace
{

// Frees itself at zero and says so; a base and a derived class for the conversions.
class Shared : public ReferenceCountable
{
public:
    // The counter belongs to the test and must outlive the object. As a count and not a flag, it
    // also tells one release from two.
    explicit Shared(int& freed) : freed(freed) {}

protected:
    void OnReferenceDeactivate() override
    {
        // Counted before the delete, because the member reference may not be used once the object
        // is gone.
        ++freed;
        delete this;
    }

private:
    int& freed;
};

class Derived : public Shared
{
public:
    using Shared::Shared;
};

// Reaches the holder that frees it from its own destructor, as an element clearing the
// context's hover slot does.
class Reaching : public ReferenceCountable
{
public:
    // Keeps a plain reference to the holder itself. A copy of the holder would add to the count,
    // and the object would then keep itself alive.
    Reaching(const Reference<Reaching>& slot, bool& sawEmpty) : slot(slot), sawEmpty(sawEmpty) {}
    // Runs while the holder is letting go of this object, and notes whether the holder already
    // reads as empty.
    ~Reaching() override { sawEmpty = !slot; }

protected:
    void OnReferenceDeactivate() override { delete this; }

private:
    const Reference<Reaching>& slot;
    bool& sawEmpty;
};

}

TEST(Reference, UsageExample)
{
    int freed = 0;
    {
        // Adopt takes over the reference that new came with and adds none. If it added one, the
        // count would be 2 and the object would never be freed.
        Reference<Shared> object = Reference<Shared>::Adopt(new Shared(freed));  // new starts at 1
        EXPECT_EQ(object->GetReferenceCount(), 1);
        Reference<Shared> copy = object;
        EXPECT_EQ(object->GetReferenceCount(), 2);
        EXPECT_TRUE(copy == object);
    }
    EXPECT_EQ(freed, 1);
}

TEST(Reference, CopyMoveAdoptAndReset)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own operation.
        void (*use)(Reference<Shared>& holder, Reference<Shared>& other);
        int countAfter;       // of the object the holder started with; 0 when it is freed
        bool holderEmpty;
    };
    // In the copy construction row a temporary holder is moved into other, so just one reference
    // is added. In the last row Release gives up the pointer without lowering the count and Adopt
    // takes it without raising it, so the count stays 1 while the ownership moves.
    const Case cases[] = {
        {"copy construction", [](Reference<Shared>& holder, Reference<Shared>& other) { other = Reference<Shared>(holder); }, 2, false},
        {"copy assignment", [](Reference<Shared>& holder, Reference<Shared>& other) { other = holder; }, 2, false},
        {"self copy assignment",
         [](Reference<Shared>& holder, Reference<Shared>&) {
             // Going through an alias assigns the holder to itself without the literal
             // self-assignment that compilers warn about.
             Reference<Shared>& same = holder;
             holder = same;
         },
         1, false},
        {"move construction",
         [](Reference<Shared>& holder, Reference<Shared>& other) { other = Reference<Shared>(std::move(holder)); }, 1, true},
        {"move assignment", [](Reference<Shared>& holder, Reference<Shared>& other) { other = std::move(holder); }, 1, true},
        {"self move assignment",
         [](Reference<Shared>& holder, Reference<Shared>&) {
             Reference<Shared>& same = holder;
             // A move normally empties its source; when source and target are the same holder, it
             // must keep its object.
             holder = std::move(same);
         },
         1, false},
        {"reset to null", [](Reference<Shared>& holder, Reference<Shared>&) { holder.Reset(); }, 0, true},
        {"null assigned", [](Reference<Shared>& holder, Reference<Shared>&) { holder = nullptr; }, 0, true},
        {"reset to the same object", [](Reference<Shared>& holder, Reference<Shared>&) { holder.Reset(holder.Get()); }, 1, false},
        {"released to the caller",
         [](Reference<Shared>& holder, Reference<Shared>& other) { other = Reference<Shared>::Adopt(holder.Release()); }, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int freed = 0;
        Shared* object = new Shared(freed);
        // The count is now 2: one for the test and one for the holder to adopt. Without the extra
        // one, the rows that drop the object would free it and the count could not be read
        // afterwards.
        object->AddReference();  // the test's own, so that the object outlives the holders
        {
            Reference<Shared> holder = Reference<Shared>::Adopt(object);
            Reference<Shared> other;
            c.use(holder, other);
            // The + 1 is the test's own reference.
            EXPECT_EQ(object->GetReferenceCount(), c.countAfter + 1);
            EXPECT_EQ(!holder, c.holderEmpty);
            EXPECT_EQ(freed, 0);
        }
        EXPECT_EQ(object->GetReferenceCount(), 1) << "every holder released what it held";
        object->RemoveReference();
        EXPECT_EQ(freed, 1);
    }
}

TEST(Reference, ReplacingReleasesTheOldObjectOnce)
{
    int freedA = 0;
    int freedB = 0;
    Reference<Shared> holder = Reference<Shared>::Adopt(new Shared(freedA));
    Reference<Shared> b = Reference<Shared>::Adopt(new Shared(freedB));
    // The old object loses its only reference and is freed at once, while the other one goes from
    // 1 to 2.
    holder = b;
    EXPECT_EQ(freedA, 1);
    EXPECT_EQ(b->GetReferenceCount(), 2);
    b = nullptr;
    EXPECT_EQ(freedB, 0);
    holder.Reset();
    EXPECT_EQ(freedB, 1);
    EXPECT_EQ(holder.Get(), nullptr);
}

TEST(Reference, DerivedToBaseAndInContainers)
{
    int freed = 0;
    {
        Reference<Derived> derived = Reference<Derived>::Adopt(new Derived(freed));
        Reference<Shared> base = derived;
        EXPECT_EQ(base->GetReferenceCount(), 2);
        std::vector<Reference<Shared>> list;
        for (int i = 0; i < 100; ++i) {
            list.push_back(base);  // growing moves the holders: the count stays exact
        }
        // 100 entries in the vector plus derived and base.
        EXPECT_EQ(base->GetReferenceCount(), 102);
        list.clear();
        Reference<Shared> moved = std::move(derived);
        // clear() brought the count back to 2, and the move empties derived as it fills moved, so
        // base and moved are the two holders left.
        EXPECT_EQ(moved->GetReferenceCount(), 2);
        EXPECT_TRUE(moved == base.Get());
    }
    EXPECT_EQ(freed, 1);
}

TEST(Reference, TheHolderIsEmptyBeforeTheOldObjectGoes)
{
    struct Case
    {
        const char* name;
        void (*replace)(Reference<Reaching>& holder);
    };
    const Case cases[] = {
        {"reset", [](Reference<Reaching>& holder) { holder.Reset(); }},
        {"null assigned", [](Reference<Reaching>& holder) { holder = nullptr; }},
        {"an empty holder moved in", [](Reference<Reaching>& holder) { holder = Reference<Reaching>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool sawEmpty = false;
        Reference<Reaching> holder;
        // The holder exists before the object does, so the object can bind to it and then be put
        // into that very holder.
        holder = Reference<Reaching>::Adopt(new Reaching(holder, sawEmpty));
        // Each way of emptying must clear the pointer first and release afterwards. In the other
        // order the destructor would find the slot still pointing at the object being destroyed.
        c.replace(holder);
        EXPECT_TRUE(sawEmpty);
    }
}
