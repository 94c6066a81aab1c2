/*
 * Checks how classes described through TypeClass are walked member by member, written out as text
 * and read back. The description classes add their members in their constructors, and a
 * TypeIterator made from a description ties it to one object in memory. Next moves to a member,
 * after which its name, type and address can be asked, its value streamed, or a child iterator
 * opened for what lies inside it. The tests build the descriptions as locals, with Peg's before
 * Board's, because a member whose type is not yet registered is refused. Iterators are given back
 * with Release.
 */
#include "core/TypeClass.h"

#include "core/StreamMemory.h"
#include "core/Vector2.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

namespace
{

struct Peg
{
    int x = 0;
    float y = 0.0f;
};

// Mixes the member kinds a walk has to tell apart: plain values, an array of a described class, an
// array of ints, and a Vector2 that is streamed as one value.
struct Board
{
    String title;
    Peg pegs[3];
    Vector2<float> offset;
    bool visible = false;
    int scores[2] = {0, 0};
};

struct Left
{
    virtual ~Left() = default;
    int left = 1;
};

struct Right
{
    float right = 2.0f;
};

struct Both : Left, Right
{
    int both = 3;
};

class PegType : public TypeClass<Peg>
{
public:
    PegType()
    {
        AddMember("x", &Peg::x);
        AddMember("y", &Peg::y);
    }
};

class BoardType : public TypeClass<Board>
{
public:
    // The order of these calls is the order of the walk and of GetMembers, so moving one changes
    // the expected text and indices in the tests.
    BoardType()
    {
        AddMember("title", &Board::title);
        AddMember("pegs", &Board::pegs);
        AddMember("offset", &Board::offset);
        AddMember("visible", &Board::visible);
        AddMember("scores", &Board::scores);
    }
};

class LeftType : public TypeClass<Left>
{
public:
    LeftType() { AddMember("left", &Left::left); }
};

class RightType : public TypeClass<Right>
{
public:
    RightType() { AddMember("right", &Right::right); }
};

// The order inside TypeBases sets the index for CreateBaseIterator: 0 gives Left, 1 gives Right.
class BothType : public TypeClass<Both, TypeBases<Left, Right>>
{
public:
    BothType() { AddMember("both", &Both::both); }
};

// Writes an object the way the serialisation layer does: one line per value, nested names
// joined by '/', bases walked after the members.
void WriteAll(TypeIterator* iterator, const std::string& prefix, std::string& out)
{
    // There is no base count to ask for; the loop runs until CreateBaseIterator returns null. It
    // comes before the member loop, so inherited values are written ahead of the class's own, and
    // they keep the same prefix because a base adds no level to the name.
    for (unsigned base = 0;; ++base) {
        TypeIterator* baseIterator = iterator->CreateBaseIterator(base);
        if (baseIterator == nullptr) {
            break;
        }
        WriteAll(baseIterator, prefix, out);
        baseIterator->Release();
    }
    while (iterator->Next(String())) {
        const std::string name = prefix + iterator->GetName().CString();
        // A null child means the member is a single value, to be serialised here. Otherwise the
        // member has parts, and only those are written, under its name.
        TypeIterator* child = iterator->CreateChildIterator();
        if (child != nullptr) {
            WriteAll(child, name + "/", out);
            child->Release();
            continue;
        }
        // A new stream for each value, so that Length covers this value's text alone.
        StreamMemory stream;
        if (iterator->Serialise(&stream)) {
            out += name + "=" + std::string(reinterpret_cast<const char*>(stream.RawStream()), stream.Length()) + "\n";
        }
    }
}

// Selects the member first and parses second. When the name is not found, && stops before
// DeSerialise and nothing is read.
bool ReadValue(TypeIterator* iterator, const char* name, const std::string& text)
{
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    return iterator->Next(String(name)) && iterator->DeSerialise(&stream);
}

}

TEST(TypeClass, UsageExample)
{
    PegType pegType;
    BoardType boardType;
    Board board;
    board.title = "prairie";
    board.pegs[1].x = 7;
    board.pegs[2].y = 0.5f;
    board.offset = Vector2<float>(1.0f, -1.0f);
    board.visible = true;
    board.scores[1] = 99;

    // Looks the description up from the object's C++ type and gets back the very local built
    // above, not a copy.
    const Type* type = TypeRegistry::GetType(TypeInfo(typeid(board)));
    ASSERT_EQ(type, &boardType);
    EXPECT_EQ(type->GetName(), "Board");
    TypeIterator* iterator = type->CreateTypeIterator(&board, false);
    ASSERT_NE(iterator, nullptr);
    std::string written;
    WriteAll(iterator, "", written);
    iterator->Release();
    // Array elements have no index in their name; they are named after their type, so the three
    // pegs give the same paths and only their order tells them apart.
    EXPECT_EQ(written,
              "title=prairie\n"
              "pegs/Peg/x=0\npegs/Peg/y=0.000000\n"
              "pegs/Peg/x=7\npegs/Peg/y=0.000000\n"
              "pegs/Peg/x=0\npegs/Peg/y=0.500000\n"
              "offset=1.000000, -1.000000\n"
              "visible=1\n"
              "scores/int=0\nscores/int=99\n");

    Board read;
    TypeIterator* reader = type->CreateTypeIterator(&read, true);
    // Reading need not follow member order: title lies before visible and is still found, as the
    // search wraps round.
    EXPECT_TRUE(ReadValue(reader, "visible", "1"));
    EXPECT_TRUE(ReadValue(reader, "title", "read back"));
    ASSERT_TRUE(reader->Next(String("pegs")));
    TypeIterator* pegs = reader->CreateChildIterator();
    ASSERT_NE(pegs, nullptr);
    ASSERT_TRUE(pegs->Next(String("Peg")));
    // In an array the same name again moves to the next element, unlike among members, where it
    // stays put. Two calls therefore reach pegs[1], which is why 12 lands there and pegs[0].x
    // stays 0.
    ASSERT_TRUE(pegs->Next(String("Peg")));
    TypeIterator* peg = pegs->CreateChildIterator();
    EXPECT_TRUE(ReadValue(peg, "x", "12"));
    peg->Release();
    pegs->Release();
    reader->Release();
    EXPECT_TRUE(read.visible);
    EXPECT_EQ(read.title, "read back");
    EXPECT_EQ(read.pegs[1].x, 12);
    EXPECT_EQ(read.pegs[0].x, 0);
}

TEST(TypeClass, MemberRecords)
{
    PegType pegType;
    BoardType boardType;
    const std::vector<TypeMember>& members = boardType.GetMembers();
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[0].name, "title");
    EXPECT_EQ(members[0].offset, offsetof(Board, title));
    EXPECT_EQ(members[0].type->GetName(), "String");
    EXPECT_EQ(members[1].offset, offsetof(Board, pegs));
    // An array member records its element type and a count, so pegs points to Peg's description
    // with count 3.
    EXPECT_EQ(members[1].type, &pegType);
    EXPECT_EQ(members[1].count, 3u);
    EXPECT_EQ(members[2].type->GetName(), "Vector2<float>");
    EXPECT_EQ(members[4].type->GetName(), "int");
    EXPECT_EQ(members[4].count, 2u);
    EXPECT_EQ(boardType.GetSize(), sizeof(Board));
}

TEST(TypeClass, NextByName)
{
    PegType pegType;
    BoardType boardType;
    // The two lists run in parallel and must be equally long, as one index reads both. For
    // example, "scores" then "pegs" goes from the last member back round to the second.
    struct Case
    {
        std::vector<const char*> steps;  // "" moves on; a name selects
        std::vector<const char*> current;  // the current name after each step, "-" for none
    };
    const Case cases[] = {
        {{"", "", ""}, {"title", "pegs", "offset"}},
        {{"visible", "", ""}, {"visible", "scores", "-"}},
        // Selecting the current member keeps it; the search wraps round once.
        {{"offset", "offset", "title", "scores"}, {"offset", "offset", "title", "scores"}},
        {{"scores", "pegs"}, {"scores", "pegs"}},
        // A name no member has ends the walk.
        {{"", "missing", ""}, {"title", "-", "-"}},
        {{"", "", "", "", "", "", ""}, {"title", "pegs", "offset", "visible", "scores", "-", "-"}},
    };
    Board board;
    for (const Case& c : cases) {
        TypeIterator* iterator = boardType.CreateTypeIterator(&board, false);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(std::to_string(i) + ": " + c.steps[i]);
            const bool expected = std::string(c.current[i]) != "-";
            EXPECT_EQ(iterator->Next(String(c.steps[i])), expected);
            if (expected) {
                EXPECT_EQ(iterator->GetName(), c.current[i]);
            } else {
                // After a failed Next the iterator has no current member: type and data are null
                // and the name is empty.
                EXPECT_EQ(iterator->GetCurrentType(), nullptr);
                EXPECT_EQ(iterator->GetCurrentData(), nullptr);
                EXPECT_EQ(iterator->GetName(), "");
            }
        }
        iterator->Release();
    }
}

TEST(TypeClass, CurrentMemberData)
{
    PegType pegType;
    BoardType boardType;
    Board board;
    TypeIterator* iterator = boardType.CreateTypeIterator(&board, true);
    // A new iterator stands before the first member, so Next has to succeed before there is
    // anything to ask for.
    EXPECT_EQ(iterator->GetCurrentType(), nullptr);
    ASSERT_TRUE(iterator->Next(String("visible")));
    EXPECT_EQ(iterator->GetCurrentData(), &board.visible);
    EXPECT_EQ(iterator->GetCurrentType()->GetName(), "bool");
    EXPECT_TRUE(iterator->GetFlag());
    EXPECT_EQ(iterator->CreateChildIterator(), nullptr);  // a value
    ASSERT_TRUE(iterator->Next(String("scores")));
    TypeIterator* scores = iterator->CreateChildIterator();
    ASSERT_NE(scores, nullptr);
    EXPECT_TRUE(scores->GetFlag());  // handed on
    ASSERT_TRUE(scores->Next(String()));
    ASSERT_TRUE(scores->Next(String()));
    EXPECT_EQ(scores->GetCurrentData(), &board.scores[1]);
    // Asked twice to show that the end is lasting: a further call does not start again at
    // scores[0].
    EXPECT_FALSE(scores->Next(String()));
    EXPECT_FALSE(scores->Next(String()));
    scores->Release();
    iterator->Release();
}

TEST(TypeClass, BasesAreWalkedAtTheirOwnAddress)
{
    LeftType leftType;
    RightType rightType;
    BothType bothType;
    ASSERT_EQ(bothType.GetBases()->size(), 2u);
    EXPECT_EQ((*bothType.GetBases())[0], &leftType);
    EXPECT_EQ((*bothType.GetBases())[1], &rightType);

    Both both;
    TypeIterator* iterator = bothType.CreateTypeIterator(&both, false);
    // Bases can be opened in any order and before any member; index 1 is taken first here.
    TypeIterator* right = iterator->CreateBaseIterator(1);
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(right->Next(String()));
    // Right is the second base: its part of the object does not start at the object.
    EXPECT_EQ(right->GetCurrentData(), &both.right);
    right->Release();
    TypeIterator* left = iterator->CreateBaseIterator(0);
    ASSERT_TRUE(left->Next(String()));
    EXPECT_EQ(left->GetCurrentData(), &both.left);
    left->Release();
    // One past the last base gives null, which is what ends the base loop in WriteAll.
    EXPECT_EQ(iterator->CreateBaseIterator(2), nullptr);
    iterator->Release();

    std::string written;
    TypeIterator* all = bothType.CreateTypeIterator(&both, false);
    WriteAll(all, "", written);
    all->Release();
    EXPECT_EQ(written, "left=1\nright=2.000000\nboth=3\n");
}

TEST(TypeClass, NoBases)
{
    PegType pegType;
    BoardType boardType;
    Peg peg;
    TypeIterator* iterator = pegType.CreateTypeIterator(&peg, false);
    EXPECT_EQ(iterator->CreateBaseIterator(0), nullptr);
    iterator->Release();
    // A described class without bases has an empty list, while int below has no list at all, so
    // callers must test GetBases for null before using it.
    EXPECT_TRUE(pegType.GetBases()->empty());

    // Nothing in this test registers int; the registry already knows it by name.
    const Type* intType = TypeRegistry::GetType(String("int"));
    EXPECT_EQ(intType->GetBases(), nullptr);
    EXPECT_EQ(intType->CreateTypeIterator(&peg.x, false), nullptr);
}

// When the iteration state carries no name, GetName asks the type's GetInstanceName, passing the
// current data. With x set to 5 the answer is "peg at five", which shows that the right object was
// passed.
TEST(TypeClass, NameFallsBackToTheInstanceName)
{
    class Named : public TypeClass<Peg>
    {
    public:
        Named() : TypeClass<Peg>(String("NamedPeg")) {}
        String GetInstanceName(const void* instance) const override
        {
            return String("peg at ") + String(static_cast<const Peg*>(instance)->x == 5 ? "five" : "elsewhere");
        }
    };
    class Unnamed : public TypeIterator
    {
    public:
        Unnamed(const Type* type, void* data) : TypeIterator(type, data, false) { SetIterationState(String(), type, data); }
    };
    Named named;
    Peg peg;
    peg.x = 5;
    TypeIterator* iterator = new Unnamed(&named, &peg);
    EXPECT_EQ(iterator->GetName(), "peg at five");
    EXPECT_FALSE(iterator->Next(String()));  // the base iterator has no members to move to
    iterator->Release();
}

TEST(TypeClass, MembersOfUnregisteredTypesAreRefused)
{
    struct Stranger
    {
    };
    struct Holder
    {
        Stranger stranger;
        int kept = 0;
    };
    // Has to exist before the refused AddMember, whose message it is to catch.
    LogCapture capture;
    TypeClass<Holder> holder;
    EXPECT_FALSE(holder.AddMember("stranger", &Holder::stranger));
    EXPECT_TRUE(capture.Contains("Reflection: member stranger of Holder has an unregistered type"));
    // A refusal leaves the description usable: later members are still accepted, and the refused
    // ones leave no record, so the final size is 1.
    EXPECT_TRUE(holder.AddMember("kept", &Holder::kept));
    EXPECT_FALSE(holder.AddMember("none", 0, nullptr));
    EXPECT_EQ(holder.GetMembers().size(), 1u);
}
