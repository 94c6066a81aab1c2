// What loading the extension library leaves behind: the factory makes Noise, MicroProgram,
// CacheTOCEntry and CacheTOC by name, their reflected members have the names, order and text
// the serialised files use, and a micro program read back from its text is the same program.
// Words that name registers or opcodes that do not exist, as a file may hold, are run safely.
#include "extension/CacheTOC.h"
#include "extension/MicroProgram.h"
#include "extension/Noise.h"

#include "core/Factory.h"
#include "core/StreamMemory.h"
#include "core/TypeClass.h"
#include "core/TypeRegistry.h"
#include "core/tests/LogCapture.h"
#include "serial/SerialiserXML.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

using namespace KIV::Extension;
using KIV::Core::Factory;
using KIV::Core::Log;
using KIV::Core::StreamMemory;
using KIV::Core::String;
using KIV::Core::Type;
using KIV::Core::TypeInfo;
using KIV::Core::TypeIterator;
using KIV::Core::TypeRegistry;
using KIV::Core::Testing::LogCapture;

namespace
{

// Finds the reflected type by its C++ typeid rather than by name, so that ReflectedTypes can
// compare the two lookups. The result may be null for a type that is not registered, so callers
// assert on it before they use it where that matters.
const Type* TypeOf(const std::type_info& info)
{
    return TypeRegistry::GetType(TypeInfo(info));
}

// Lists the names in the order in which the iterator yields them, so comparing the result with a
// vector checks the order as well as the spelling. A null iterator gives an empty list.
std::vector<std::string> MemberNames(const Type* type, const void* instance)
{
    std::vector<std::string> names;
    TypeIterator* it = type->CreateTypeIterator(instance, false);
    // An empty name stands for whichever member comes next. Next has to succeed once before
    // GetName has a member to name.
    while (it != nullptr && it->Next(String())) {
        names.push_back(it->GetName().CString());
    }
    if (it != nullptr) {
        it->Release();
    }
    return names;
}

// Rewinds first, because writing has left the position behind the last byte, then takes the whole
// length as one string.
std::string ReadBack(StreamMemory* stream)
{
    stream->Seek(0, 0);
    String text;
    stream->Read(text, stream->Length());
    return text.CString();
}

std::string MemberText(const Type* type, const void* instance, const char* member)
{
    TypeIterator* it = type->CreateTypeIterator(instance, false);
    StreamMemory* stream = new StreamMemory();
    // The marker keeps a member that was not found, or that failed to serialise, apart from one
    // whose text is empty.
    std::string text = "<missing>";
    if (it->Next(String(member)) && it->Serialise(stream)) {
        text = ReadBack(stream);
    }
    stream->RemoveReference();
    it->Release();
    return text;
}

// Returns false both when the member is not found and when its text is refused. A test that
// expects a refusal must therefore spell the member correctly, or it would pass for the wrong
// reason.
bool SetMemberText(const Type* type, void* instance, const char* member, const std::string& text)
{
    // The flag is true for iterators that write into the instance and false for those that merely
    // read it.
    TypeIterator* it = type->CreateTypeIterator(instance, true);
    StreamMemory* stream = new StreamMemory(static_cast<unsigned>(text.size() + 1));
    stream->Write(text.data(), static_cast<unsigned>(text.size()));
    // Back to the start, since DeSerialise reads from the current position and Write has moved it
    // to the end.
    stream->Seek(0, 0);
    const bool result = it->Next(String(member)) && it->DeSerialise(stream);
    stream->RemoveReference();
    it->Release();
    return result;
}

// Copies every value member, descending into class members, through the members' text.
bool CopyThroughText(TypeIterator* from, TypeIterator* to)
{
    bool ok = true;
    while (from->Next(String())) {
        // The source decides which member comes next and the target is asked for it by name. The
        // first name the target lacks ends the copy at this level; the iterators stay with the
        // caller, which releases them.
        if (!to->Next(from->GetName())) {
            return false;
        }
        TypeIterator* fromChild = from->CreateChildIterator();
        // A child iterator exists for a class member, such as the noise inside a MicroProgram. A
        // value member gives null and is copied as text below.
        if (fromChild != nullptr) {
            TypeIterator* toChild = to->CreateChildIterator();
            // The recursion stands before "&& ok" so that an earlier failure does not stop the
            // remaining members from being copied.
            ok = toChild != nullptr && CopyThroughText(fromChild, toChild) && ok;
            fromChild->Release();
            if (toChild != nullptr) {
                toChild->Release();
            }
            continue;
        }
        // A fresh stream for each value keeps the text of one member from running into the next.
        StreamMemory* stream = new StreamMemory();
        ok = from->Serialise(stream) && ok;
        stream->Seek(0, 0);
        ok = to->DeSerialise(stream) && ok;
        stream->RemoveReference();
    }
    return ok;
}

// Gives the serialised form of zero bytes, three characters to a byte: Zeros(2) is "%00%00". With
// four bytes written out in front, Zeros(124) completes the 128 bytes of 32 operation words.
std::string Zeros(int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        text += "%00";
    }
    return text;
}

}

TEST(ExtensionLibrary, UsageExample)
{
    Noise* noise = Factory::Create<Noise>("Noise");
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->GetNumOctaves(), 3);
    EXPECT_EQ(noise->GetAmplitude(), 1.0f);
    EXPECT_EQ(noise->GetFrequency(), 4.0f);
    EXPECT_EQ(noise->GetPersistence(), 2.0f);
    delete noise;

    MicroProgram* program = Factory::Create<MicroProgram>("MicroProgram");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetNumOperations(), 0);
    EXPECT_NE(MicroProgram::FindOperation("SSTP"), nullptr);  // the table is built at load
    delete program;

    CacheTOCEntry* entry = Factory::Create<CacheTOCEntry>("CacheTOCEntry");
    ASSERT_NE(entry, nullptr);
    // The new entry already carries one reference, which belongs to the caller. It is given back
    // with RemoveReference, where the other three types are simply deleted.
    EXPECT_EQ(entry->GetReferenceCount(), 1);
    entry->RemoveReference();
    CacheTOC* toc = Factory::Create<CacheTOC>("CacheTOC");
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->GetNumEntries(), 0);
    delete toc;
}

TEST(ExtensionLibrary, ReflectedTypes)
{
    struct Case
    {
        // Holding a reference is sound because type_info objects live until the program ends.
        const std::type_info& info;
        const char* name;
        std::vector<std::string> members;
    };
    Noise noise;
    MicroProgram program;
    // Made with new, unlike its neighbours, because its lifetime is governed by its reference
    // count.
    CacheTOCEntry* entry = new CacheTOCEntry();
    CacheTOC toc;
    const Case cases[] = {
        {typeid(Noise), "Noise", {"num_octaves", "amplitude", "frequency", "persistence"}},
        {typeid(MicroProgram), "MicroProgram", {"noise", "operations", "num_operations", "constants"}},
        {typeid(CacheTOCEntry), "CacheTOCEntry", {"key", "hash", "revision", "file_name", "size"}},
        {typeid(CacheTOC), "CacheTOC", {"entries"}},
    };
    // Runs parallel to cases and must keep the same order. The pointers are untyped, so the
    // compiler would not notice a type paired with the wrong object.
    const void* instances[] = {&noise, &program, entry, &toc};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        const Type* type = TypeOf(cases[i].info);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(std::string(type->GetName().CString()), cases[i].name);
        // Compares pointers: the lookup by name and the lookup by typeid must reach the same Type
        // object, not merely equal ones.
        EXPECT_EQ(TypeRegistry::GetType(String(cases[i].name)), type);
        EXPECT_EQ(MemberNames(type, instances[i]), cases[i].members);
    }
    entry->RemoveReference();
}

TEST(ExtensionLibrary, MicroProgramText)
{
    MicroProgram program;
    ASSERT_TRUE(program.LoadProgram("!!KIVmp1.0 OUTPUT o; ADD o, V0, 1.5; END"));
    const Type* type = TypeOf(typeid(MicroProgram));
    ASSERT_NE(type, nullptr);
    // The word is ADD (1), destination 0, V0 (64 << 11) and C0 (96 << 18), together 0x01820001.
    // Its bytes are written lowest first, and the 31 unused words follow as zeros.
    EXPECT_EQ(MemberText(type, &program, "operations"), "%01%00%82%01" + Zeros(124));
    // 1.5f has the bit pattern 0x3FC00000, again lowest byte first. The 60 zero bytes are the
    // other 15 constants.
    EXPECT_EQ(MemberText(type, &program, "constants"), "%00%00%C0%3F" + Zeros(60));
    EXPECT_EQ(MemberText(type, &program, "num_operations"), "1");
    const Type* noiseType = TypeOf(typeid(Noise));
    EXPECT_EQ(MemberText(noiseType, &program.GetNoise(), "persistence"), "2.000000");
}

TEST(ExtensionLibrary, MicroProgramReadBackIsTheSameProgram)
{
    MicroProgram program;
    // Mixes a bound variable, a named constant, a temporary and literals, so the copy has to carry
    // three operation words and four constants: 0.5, -0.125, 0 and 1.
    ASSERT_TRUE(program.LoadProgram(
        "!!KIVmp1.0 VARIABLE x = V0; OUTPUT o; TEMP t; CONST half = 0.5; NS2 t x V1; MAD o t half -0.125; SSTP o 0 1 o; END"));
    // All four values differ from those a new Noise starts with (3, 4, 2 and 1 in this order), so
    // a member that was not copied would show.
    program.GetNoise().SetNumOctaves(5);
    program.GetNoise().SetFrequency(2.5f);
    program.GetNoise().SetPersistence(1.5f);
    program.GetNoise().SetAmplitude(0.75f);

    const Type* type = TypeOf(typeid(MicroProgram));
    MicroProgram copy;
    TypeIterator* from = type->CreateTypeIterator(&program, false);
    TypeIterator* to = type->CreateTypeIterator(&copy, true);
    EXPECT_TRUE(CopyThroughText(from, to));
    from->Release();
    to->Release();

    ASSERT_EQ(copy.GetNumOperations(), program.GetNumOperations());
    // Goes through all the words, not just the three in use, so stray contents behind the program
    // would be noticed too.
    for (int i = 0; i < MicroProgram::MAX_OPERATIONS; ++i) {
        EXPECT_EQ(copy.GetOperation(i), program.GetOperation(i)) << i;
    }
    for (int i = 0; i < MicroProgram::MAX_CONSTANTS; ++i) {
        EXPECT_EQ(copy.GetConstant(i), program.GetConstant(i)) << i;
    }
    EXPECT_EQ(copy.GetNoise().GetNumOctaves(), 5);
    EXPECT_EQ(copy.GetNoise().GetFrequency(), 2.5f);
    EXPECT_EQ(copy.GetNoise().GetPersistence(), 1.5f);
    EXPECT_EQ(copy.GetNoise().GetAmplitude(), 0.75f);

    MicroProgramState state;
    state.SetVariable(0, 0.3f);
    state.SetVariable(1, 0.7f);
    state.SetNoiseSeed(9);
    // Execute writes the locals of the state it is given, so each program gets a state of its own
    // with the same variables and seed.
    MicroProgramState copyState = state;
    EXPECT_EQ(copy.Execute(copyState), program.Execute(state));
}

TEST(ExtensionLibrary, MalformedProgramTextIsRefused)
{
    struct Case
    {
        const char* name;
        const char* member;
        std::string text;
        // Null means that the log is not checked for this case, not that it has to be empty.
        const char* logged;
    };
    // 127 and 129 bytes lie on either side of the required 128, and four bytes fill one constant
    // out of sixteen. 33 is one more than the 32 words there are, and "2x" shows that a leading
    // digit is not enough.
    const Case cases[] = {
        {"too few operation bytes", "operations", Zeros(127), nullptr},
        {"too many operation bytes", "operations", Zeros(129), nullptr},
        {"too few constant bytes", "constants", "%00%00%C0%3F", nullptr},
        {"an operation count beyond the words", "num_operations", "33", "Invalid micro-program operation count '33'"},
        {"a negative operation count", "num_operations", "-1", "Invalid micro-program operation count '-1'"},
        {"an operation count that is no number", "num_operations", "2x", "Invalid micro-program operation count '2x'"},
    };
    const Type* type = TypeOf(typeid(MicroProgram));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MicroProgram program;
        ASSERT_TRUE(program.LoadProgram("!!KIVmp1.0 OUTPUT o; ADD o, V0, 1.5; END"));
        // Starts after LoadProgram, so that the lines counted below come from setting the member.
        LogCapture log;
        EXPECT_FALSE(SetMemberText(type, &program, test.member, test.text));
        if (test.logged != nullptr) {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].type, Log::Error);
            EXPECT_TRUE(log.Contains(test.logged)) << log.lines[0].text;
        }
        // The program keeps what it held.
        EXPECT_EQ(program.GetNumOperations(), 1);
        // This is still the ADD word assembled above, so a refused text has not been written in
        // part.
        EXPECT_EQ(program.GetOperation(0), 0x01820001u);
        EXPECT_EQ(program.GetConstant(0), 1.5f);
    }
}

TEST(ExtensionLibrary, WordsFromAFileAreRunWithinTheRegisters)
{
    // Little-endian words as text. Each program sets L0 = 1.5 + 0 first,
    // then the word under test.
    auto wordText = [](std::vector<uint32_t> words) {
        std::string text;
        // Room for a percent sign, two hexadecimal digits and the terminating zero.
        char byte[4];
        for (int i = 0; i < 32; ++i) {
            // Words that are not given become 0, so the text covers all 128 bytes that the
            // operations member insists on.
            const uint32_t word = i < int(words.size()) ? words[size_t(i)] : 0u;
            for (int b = 0; b < 4; ++b) {
                std::snprintf(byte, sizeof(byte), "%%%02X", (word >> (8 * b)) & 0xFFu);
                text += byte;
            }
        }
        return text;
    };
    struct Case
    {
        const char* name;
        uint32_t word;
        float expected;
        const char* logged;  // null: nothing
    };
    // Opcode 25 has to be unregistered here: the built-ins take 0 to 18 and custom operations the
    // numbers after them. Destination 20 lies past the 16 locals. Reading V20 as 0 gives 0 + 1.5 =
    // 1.5, and reading C31 as 0 gives 0 * 1.5 = 0, where a skipped operation would have left 1.5.
    const Case cases[] = {
        {"an opcode beyond the table keeps the destination", 25u, 1.5f, "Unknown opcode encountered.\n"},
        {"a destination past the locals is skipped", 1u | (20u << 6) | (96u << 11), 1.5f,
         "Invalid destination register 20 encountered; the operation is skipped.\n"},
        {"a variable past the registers reads 0", 1u | ((64u | 20u) << 11) | (32u << 18), 1.5f, nullptr},
        {"a constant past the table reads 0", 9u | ((96u | 31u) << 11) | (32u << 18), 0.0f, nullptr},
    };
    const Type* type = TypeOf(typeid(MicroProgram));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MicroProgram program;
        ASSERT_TRUE(program.LoadProgram("!!KIVmp1.0 OUTPUT o; ADD o 1.5 0; END"));
        const uint32_t first = program.GetOperation(0);
        ASSERT_TRUE(SetMemberText(type, &program, "operations", wordText({first, test.word})));
        // The assembled program has a count of 1, so without this the word under test would not be
        // run.
        ASSERT_TRUE(SetMemberText(type, &program, "num_operations", "2"));
        LogCapture log;
        MicroProgramState state;
        // No variable holds 0, so a V20 that wrongly landed on one of the sixteen would give 8.5
        // instead of 1.5.
        for (int i = 0; i < 16; ++i) {
            state.SetVariable(i, 7.0f);
        }
        EXPECT_EQ(program.Execute(state), test.expected);
        if (test.logged == nullptr) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].channel, "kiv.extension.microprogram");
            EXPECT_EQ(log.lines[0].type, Log::Error);
            EXPECT_EQ(log.lines[0].text, std::string(test.logged) + "\n");  // the front end adds one
        }
    }
}

TEST(ExtensionLibrary, MicroProgramAsXML)
{
    MicroProgram program;
    ASSERT_TRUE(program.LoadProgram("!!KIVmp1.0 OUTPUT o; ADD o, V0, 1.5; END"));
    StreamMemory* stream = new StreamMemory();
    ASSERT_TRUE(KIV::Serial::SerialiserXML::Write(stream, program));
    const std::string text = ReadBack(stream);
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("<MicroProgram>", 0), 0u) << text;
    EXPECT_NE(text.find("<operations>%01%00%82%01" + Zeros(124) + "</operations>"), std::string::npos) << text;
    EXPECT_NE(text.find("<num_operations>1</num_operations>"), std::string::npos) << text;
    EXPECT_LT(text.find("<noise>"), text.find("<operations>"));  // the reflected order

    stream->Seek(0, 0);
    // The object read belongs to the caller, which deletes it at the end of the test.
    MicroProgram* copy = KIV::Serial::SerialiserXML::Read<MicroProgram>(stream);
    stream->RemoveReference();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetNumOperations(), 1);
    EXPECT_EQ(copy->GetOperation(0), 0x01820001u);
    EXPECT_EQ(copy->GetConstant(0), 1.5f);
    MicroProgramState state;
    state.SetVariable(0, 2.0f);
    // 2 from V0 plus the constant 1.5.
    EXPECT_EQ(copy->Execute(state), 3.5f);
    delete copy;

    // A document whose words do not decode to 128 bytes is refused.
    std::string bad = text;
    // Twelve characters are four escaped bytes. Putting one in their place leaves 1 + 124 = 125
    // bytes.
    bad.replace(bad.find("%01%00%82%01"), 12, "%01");
    StreamMemory* badStream = new StreamMemory(static_cast<unsigned>(bad.size() + 1));
    badStream->Write(bad.data(), static_cast<unsigned>(bad.size()));
    badStream->Seek(0, 0);
    LogCapture log;
    EXPECT_EQ(KIV::Serial::SerialiserXML::Read<MicroProgram>(badStream), nullptr);
    badStream->RemoveReference();
    // The message has to name the member that failed. The conditional avoids indexing an empty log
    // while the failure text is built.
    EXPECT_TRUE(log.Contains("operations")) << (log.lines.empty() ? "" : log.lines[0].text);
}
