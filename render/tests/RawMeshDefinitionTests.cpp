// Raw mesh data: parts and skeletons held by reference, OBJ text (checked line by line and
// read back by a separate OBJ reader), collision meshes over the records in place, and the
// index checks that keep file data from reaching outside a part's vertices.
#include "render/RawMeshDefinition.h"

#include "collision/MeshDefinition.h"
#include "core/StreamMemory.h"
#include "core/tests/CommaLocale.h"
#include "core/tests/CommandOutput.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using KIV::Core::Testing::LogCapture;
using namespace KIV::Render;

namespace
{

// Makes a right triangle with legs of length 1, its corner at x, wound so that it faces +z. The
// caller owns the one reference and has to release it, also after adding the part to a definition.
RawMeshPartDefinition* TrianglePart(float x)
{
    RawMeshPartDefinition* part = new RawMeshPartDefinition(3, PRIMITIVE_TRIANGLES, 3);
    std::vector<RawVertex>& vertices = part->GetVertices();
    vertices[0].position = {x, 0.0f, 0.0f};
    vertices[1].position = {x + 1.0f, 0.0f, 0.0f};
    vertices[2].position = {x, 1.0f, 0.0f};
    vertices[1].texcoord[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    vertices[2].texcoord[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    part->GetIndices().GetIndices() = {0, 1, 2};
    return part;
}

// Returns the stream's whole content, whatever its position was, and leaves the position at the
// end. The stream stays the caller's to release.
std::string Text(KIV::Core::StreamMemory* stream)
{
    std::string text(stream->Length(), '\0');
    stream->Seek(0, 0);
    stream->Read(text.data(), unsigned(text.size()));
    return text;
}

// Gives the part's address in hexadecimal without a prefix, as the group lines of the OBJ text
// name a part. The cast to unsigned long long matches %llx, and 32 characters leave ample room for
// 16 digits and the terminator.
std::string Id(const void* part)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(part)));
    return text;
}

}

TEST(RawMeshDefinition, UsageExample)
{
    RawMeshPartDefinition* part = TrianglePart(0.0f);
    part->SetShader(KIV::Core::String("lit"));
    RawMeshDefinition* raw = new RawMeshDefinition();
    raw->AddMeshPart(part, 2);
    EXPECT_EQ(part->GetReferenceCount(), 2);
    EXPECT_EQ(part->GetJointIndex(), 2);
    // The pointer stays usable below, because the definition still holds its own reference to the
    // part.
    part->RemoveReference();

    SkeletonDefinition* skeleton = new SkeletonDefinition(3);
    raw->SetSkeleton(skeleton);
    EXPECT_EQ(skeleton->GetReferenceCount(), 2);
    skeleton->RemoveReference();

    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
    ASSERT_TRUE(raw->WriteOBJ(stream));
    // Face corners count backwards from the newest vertex: with three written, index 0 becomes 0 -
    // 3 = -3 and index 2 becomes -1. The normals were not set by the test, so (0, 0, 1) is the
    // record's default.
    EXPECT_EQ(Text(stream), "g _" + Id(part) + "\n"
                            "\n"
                            "v 0.000000 0.000000 0.000000\nvt 0.000000 0.000000\nvn 0.000000 0.000000 1.000000\n"
                            "v 1.000000 0.000000 0.000000\nvt 1.000000 0.000000\nvn 0.000000 0.000000 1.000000\n"
                            "v 0.000000 1.000000 0.000000\nvt 0.000000 1.000000\nvn 0.000000 0.000000 1.000000\n"
                            "\n"
                            "f -3/-3/-3 -2/-2/-2 -1/-1/-1\n");
    stream->RemoveReference();

    EXPECT_EQ(raw->GetNumMeshParts(), 1);
    EXPECT_EQ(raw->GetMeshPart(0), part);
    // An index past the last part gives null, so a caller can tell without asking for the count.
    EXPECT_EQ(raw->GetMeshPart(1), nullptr);
    EXPECT_EQ(raw->GetSkeleton(), skeleton);
    raw->RemoveReference();   // releases the part and the skeleton
}

TEST(RawMeshDefinition, ObjTextReadByAnotherReader)
{
    RawMeshDefinition* raw = new RawMeshDefinition();
    for (int i = 0; i < 3; ++i) {
        RawMeshPartDefinition* part = TrianglePart(float(2 * i));
        if (i == 1) {
            // A quad of two triangles: four vertices, six indices.
            part->GetVertices().resize(4);
            // The part starts at x = 2, so its corners are (2, 0), (3, 0) and (2, 1); this fourth
            // one closes the unit square.
            part->GetVertices()[3].position = {3.0f, 1.0f, 0.0f};
            part->GetIndices().GetIndices() = {0, 1, 2, 2, 1, 3};
        }
        raw->AddMeshPart(part, -1);
        part->RemoveReference();
    }
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
    ASSERT_TRUE(raw->WriteOBJ(stream));
    const std::string text = Text(stream);
    stream->RemoveReference();
    raw->RemoveReference();
    // The quad's second triangle has indices 2, 1, 3 among four vertices, which gives -2, -3, -1.
    // Being the last face of the middle part, it is followed by a blank line and the next group.
    EXPECT_NE(text.find("f -2/-2/-2 -3/-3/-3 -1/-1/-1\n\ng _"), std::string::npos) << text;   // "\n" between parts
    EXPECT_EQ(text.substr(text.size() - 2), "1\n");                                            // none after the last

    const KIV::Core::Testing::TemporaryFolder folder("kiv-obj");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.Path("mesh.obj").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(path, std::ios::binary) << text;
    // A reader of its own: relative references resolve against the vertices read so far, and
    // every face corner must land on a vertex of its own group.
    const std::string script =
        "import sys\n"
        "v=vt=vn=0; groups=[]; bad=0\n"
        "for line in open(sys.argv[1]):\n"
        "    w=line.split()\n"
        "    if not w: continue\n"
        "    if w[0]=='g': groups.append([v,0])\n"
        "    elif w[0]=='v': v+=1\n"
        "    elif w[0]=='vt': vt+=1\n"
        "    elif w[0]=='vn': vn+=1\n"
        "    elif w[0]=='f':\n"
        "        groups[-1][1]+=1\n"
        "        for c in w[1:]:\n"
        "            for r,n in zip(c.split('/'),(v,vt,vn)):\n"
        "                a=n+int(r)\n"
        "                if a<groups[-1][0] or a>=n: bad+=1\n"
        "print(len(groups),v,vt,vn,sum(f for s,f in groups),bad)\n";
    // The quoted 'EOF' stops the shell from expanding anything in the script, which python3 reads
    // from standard input because of the "-". As an example of its check, after 3 + 4 vertices a
    // reference of -4 resolves to 7 - 4 = 3, exactly where the second group starts, and is
    // accepted; -5 would be counted as bad.
    const std::string output =
        KIV::Core::Testing::RunCommand("python3 - '" + path + "' <<'EOF'\n" + script + "EOF\n");
    // 3 groups, 3 + 4 + 3 vertices with as many texture coordinates and normals, 1 + 2 + 1
    // faces, no corner outside its group.
    EXPECT_EQ(output, "3 10 10 10 4 0\n");
}

// OBJ text is read by other programs: a point, whatever the host program's locale.
TEST(RawMeshDefinition, ObjTextIgnoresTheProcessLocale)
{
    KIV::Core::Testing::CommaLocale comma;
    // Without a locale that really uses a comma, the test would pass and prove nothing, so it
    // fails here instead.
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    // The start of 2.5 gives x values with a fraction, 2.5 and 3.5, where a wrong separator would
    // read "2,500000".
    RawMeshPartDefinition* part = TrianglePart(2.5f);
    RawMeshDefinition* raw = new RawMeshDefinition();
    raw->AddMeshPart(part, -1);
    part->RemoveReference();
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
    ASSERT_TRUE(raw->WriteOBJ(stream));
    const std::string text = Text(stream);
    stream->RemoveReference();
    raw->RemoveReference();
    EXPECT_NE(text.find("\nv 2.500000 0.000000 0.000000\nvt 0.000000 0.000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nv 3.500000 0.000000 0.000000\n"), std::string::npos) << text;
}

TEST(RawMeshDefinition, CollisionMeshOverTheRecords)
{
    RawMeshDefinition* raw = new RawMeshDefinition();
    // With the empty part put in after the first, the definition holds a triangle, nothing, and a
    // triangle at x = 5.
    for (float x : {0.0f, 5.0f}) {
        RawMeshPartDefinition* part = TrianglePart(x);
        raw->AddMeshPart(part, -1);
        part->RemoveReference();
        if (x == 0.0f) {
            // A part without vertices or indices between them adds nothing (and has no first
            // record to point at).
            RawMeshPartDefinition* empty = new RawMeshPartDefinition();
            raw->AddMeshPart(empty, -1);
            empty->RemoveReference();
        }
    }
    KIV::Collision::MeshDefinition* collision = raw->GenerateCollisionMeshDefinition();
    ASSERT_NE(collision, nullptr);
    // Triangle 1 is the second part's, its corners read from the 240-byte records.
    KIV::Core::Vector3<float> point;
    // Triangles are numbered across the parts, and the last three arguments weight the corners.
    // Weights (1, 0, 0) pick the first corner at x = 5, and (0, 1, 0) below picks the second at 5
    // + 1 = 6.
    ASSERT_TRUE(collision->CalculateSurfacePoint(point, 1, 1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(point.x, 5.0f);
    ASSERT_TRUE(collision->CalculateSurfacePoint(point, 1, 0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(point.x, 6.0f);
    // The parts hold two triangles together, so 2 is the first number past the end and is refused.
    EXPECT_FALSE(collision->CalculateSurfacePoint(point, 2, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(collision->GetReferenceCount(), 1);
    // Released before raw, whose parts own the vertex records the collision mesh was generated
    // from.
    collision->RemoveReference();
    raw->RemoveReference();
}

TEST(RawMeshDefinition, IndicesFromAFileAreChecked)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> indices;
        unsigned primitive;
        const char* logged;
    };
    // The part has three vertices, so 2 is the highest valid index and 3 the nearest wrong one.
    // 4294967295 is the largest 32-bit value and would read as -1 if it were taken as signed.
    const Case cases[] = {
        {"an index equal to the vertex count", {0, 1, 3}, PRIMITIVE_TRIANGLES, "index 3 at position 2 names no vertex"},
        {"a huge index", {0, 4294967295u, 2}, PRIMITIVE_TRIANGLES, "index 4294967295 at position 1"},
        {"a triangle list with a spare index", {0, 1, 2, 0}, PRIMITIVE_TRIANGLES, "4 indices do not make whole"},
        {"an unknown primitive type", {0, 1, 2}, 9, "primitive type 9 is unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so a message logged by an earlier case cannot satisfy a later
        // one.
        LogCapture log;
        RawMeshPartDefinition* part = TrianglePart(0.0f);
        part->GetIndices().GetIndices() = c.indices;
        // The cast lets a number outside the enumeration reach the part, as one read from a file
        // might.
        part->GetIndices().SetPrimitiveType(PrimitiveType(c.primitive));
        RawMeshDefinition* raw = new RawMeshDefinition();
        raw->AddMeshPart(part, -1);
        part->RemoveReference();

        EXPECT_FALSE(part->IsValid());
        KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
        EXPECT_FALSE(raw->WriteOBJ(stream));
        // The length shows that the indices are checked before the first line goes out, so a
        // refused mesh leaves no half-written text behind.
        EXPECT_EQ(stream->Length(), 0u);   // nothing written
        stream->RemoveReference();
        EXPECT_EQ(raw->GenerateCollisionMeshDefinition(), nullptr);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0].channel, "kiv.render");
        EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Error);
        EXPECT_TRUE(log.Contains(c.logged)) << log.lines[0].text;
        raw->RemoveReference();
    }

    // A strip needs no multiple of three; its indices are still checked.
    RawMeshPartDefinition* strip = TrianglePart(0.0f);
    strip->GetIndices().SetPrimitiveType(PRIMITIVE_TRIANGLE_STRIP);
    // Four indices would be refused as a triangle list, but a strip forms a triangle from each
    // index after the second. All of them are below the vertex count of 3.
    strip->GetIndices().GetIndices() = {0, 1, 2, 1};
    EXPECT_TRUE(strip->IsValid());
    strip->RemoveReference();
}

TEST(RawMeshDefinition, SkeletonAndPartsAreReplacedAndReleased)
{
    RawMeshDefinition* raw = new RawMeshDefinition();
    SkeletonDefinition* first = new SkeletonDefinition(1);
    SkeletonDefinition* second = new SkeletonDefinition(2);
    raw->SetSkeleton(first);
    raw->SetSkeleton(second);
    // The first skeleton went from one reference to two and back to one when it was replaced, so
    // only the local reference is left. Setting null below does the same for the second.
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(second->GetReferenceCount(), 2);
    raw->SetSkeleton(nullptr);
    EXPECT_EQ(raw->GetSkeleton(), nullptr);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    // A null part is ignored: no empty place is added to the list.
    raw->AddMeshPart(nullptr, 0);
    EXPECT_EQ(raw->GetNumMeshParts(), 0);
    first->RemoveReference();
    second->RemoveReference();
    raw->RemoveReference();

    RawMeshDefinition* empty = new RawMeshDefinition();
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
    // A definition without parts is a success with no text, unlike the refused meshes above, which
    // also write nothing but return false.
    EXPECT_TRUE(empty->WriteOBJ(stream));
    EXPECT_EQ(stream->Length(), 0u);
    stream->RemoveReference();
    empty->RemoveReference();
}
