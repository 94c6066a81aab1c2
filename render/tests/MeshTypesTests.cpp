// The mesh-definition types as reflection and the factory see them once the library has
// loaded: their names, their members in file order, objects made by name, and a definition
// written by the serialiser and read back, and a file read and written back.
#include "render/Material.h"
#include "render/RawMeshDefinition.h"

#include "core/Factory.h"
#include "core/StreamMemory.h"
#include "core/TypeClass.h"
#include "core/TypeRegistry.h"
#include "serial/SerialiserXML.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

using namespace KIV::Render;
using KIV::Core::TypeInfo;
using KIV::Core::TypeRegistry;

namespace
{

// Flattens a type's description to one string, "Name:member,member[count]", so that a whole layout
// is checked by a single comparison. Members appear in the order GetMembers gives them, and only a
// count above one is shown, so a member holding eight values reads "texcoord[8]".
std::string Members(const std::type_info& type)
{
    // dynamic_cast passes a null through, so a type the registry does not know and a type that is
    // not described as a class both end in the same "(not described)" answer, which equals none of
    // the expected strings.
    const auto* description = dynamic_cast<const KIV::Core::TypeClassBase*>(TypeRegistry::GetType(TypeInfo(type)));
    if (!description) {
        return "(not described)";
    }
    std::string names;
    for (const KIV::Core::TypeMember& member : description->GetMembers()) {
        names += (names.empty() ? "" : ",") + std::string(member.name.CString());
        if (member.count > 1) {
            names += "[" + std::to_string(member.count) + "]";
        }
    }
    // The parentheses matter: ":" + names makes a std::string first, to which the character
    // pointer can then be added. Two bare character pointers could not be joined with +.
    return description->GetName().CString() + (":" + names);
}

}

TEST(MeshTypes, UsageExample)
{
    // A part made by name, as a reader makes the elements of a definition's part list.
    RawMeshPartDefinition* part = KIV::Core::Factory::Create<RawMeshPartDefinition>(KIV::Core::String("RawMeshPartDefinition"));
    ASSERT_NE(part, nullptr);
    // The factory hands over an object that already holds one reference, and the caller gives it
    // up below with RemoveReference.
    EXPECT_EQ(part->GetReferenceCount(), 1);
    EXPECT_EQ(part->GetJointIndex(), -1);
    part->RemoveReference();

    // Compares the description pointers themselves: looking up by name and by C++ type must reach
    // the same object, not two equal ones.
    EXPECT_EQ(TypeRegistry::GetType(KIV::Core::String("RawMeshDefinition")),
              TypeRegistry::GetType(TypeInfo(typeid(RawMeshDefinition))));
}

TEST(MeshTypes, MembersInFileOrder)
{
    struct Case
    {
        // type_info cannot be copied, so the case keeps a reference. That is sound because the
        // object typeid yields lives until the program ends.
        const std::type_info& type;
        const char* members;
    };
    const Case cases[] = {
        {typeid(RawMeshDefinition), "RawMeshDefinition:skeleton,parts"},
        {typeid(RawMeshPartDefinition), "RawMeshPartDefinition:joint_index,shader,vertices,indices,material"},
        {typeid(RawIndexList), "RawIndexList:primitive_type,values"},
        {typeid(RawVertex),
         "RawVertex:position,normal,tangent,binormal,colour0,colour1,texcoord[8],blend_weights,blend_indices"},
        {typeid(RawMaterial), "RawMaterial:attributes"},
        {typeid(RawMaterialAttribute), "RawMaterialAttribute:name,kind,url"},
        {typeid(SkeletonDefinition), "SkeletonDefinition:joints"},
        {typeid(SkeletonDefinition::JointDefinition), "JointDefinition:name,matrix[16],parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        EXPECT_EQ(Members(c.type), c.members);
    }
    // The containers are only looked up by name; their contents are not described here, so a
    // non-null answer is the whole check.
    for (const char* container : {"RawVertices", "RawIndices", "JointDefinitions", "SkeletonDefinitions",
                                  "RawMeshPartDefinitions"}) {
        EXPECT_NE(TypeRegistry::GetType(KIV::Core::String(container)), nullptr) << container;
    }
    for (const char* made : {"JointDefinition", "SkeletonDefinition", "RawMeshDefinition"}) {
        // Create<void> drops the static type, so each object has to be cast back to exactly what
        // its name made before it is released. A name added to this list needs its own branch,
        // since the last else treats whatever is left as a RawMeshDefinition.
        void* object = KIV::Core::Factory::Create<void>(KIV::Core::String(made));
        EXPECT_NE(object, nullptr) << made;
        if (std::string(made) == "JointDefinition") {
            delete static_cast<SkeletonDefinition::JointDefinition*>(object);
        } else if (std::string(made) == "SkeletonDefinition") {
            static_cast<SkeletonDefinition*>(object)->RemoveReference();
        } else {
            static_cast<RawMeshDefinition*>(object)->RemoveReference();
        }
    }
}


TEST(MeshTypes, DefinitionWrittenAndReadBack)
{
    RawMeshDefinition* raw = new RawMeshDefinition();
    RawMeshPartDefinition* part = new RawMeshPartDefinition(3, PRIMITIVE_TRIANGLES, 3);
    // These characters have a meaning of their own in XML, so the name survives only if it is
    // escaped on writing and unescaped on reading.
    part->SetShader(KIV::Core::String("lit <&> \"shader\""));
    // The numbers used here are exact in binary floating point, so a difference after reading
    // comes from the serialiser and not from rounding.
    part->GetVertices()[1].position = {1.5f, -2.0f, 0.25f};
    part->GetVertices()[2].texcoord[3] = {0.5f, 0.75f, 0.0f, 1.0f};
    // The indices are deliberately out of ascending order, so a list that was rebuilt or sorted on
    // the way would not compare equal.
    part->GetIndices().GetIndices() = {2, 0, 1};
    part->GetMaterial()->SetTexture(KIV::Core::String("diffuseSampler"), KIV::Core::URL("data/textures/bark.tga"));
    part->GetMaterial()->SetTexture(KIV::Core::String("detailSampler"), KIV::Core::URL("data/grain.tga"));
    // AddMeshPart takes its own reference and gives the part joint index 1, which is the value
    // looked for after reading. The local reference can therefore go at once.
    raw->AddMeshPart(part, 1);
    part->RemoveReference();
    SkeletonDefinition* skeleton = new SkeletonDefinition(2);
    KIV::Core::Matrix matrix;
    matrix[12] = 3.0f;
    skeleton->InitialiseJoint(1, KIV::Core::String("knee"), 0, matrix);
    raw->SetSkeleton(skeleton);
    skeleton->RemoveReference();

    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
    ASSERT_TRUE(KIV::Serial::SerialiserXML::Write(stream, *raw));
    // The source is destroyed before anything is read, so what comes back can only stem from the
    // stream's bytes.
    raw->RemoveReference();
    // Writing leaves the position behind the last byte; without going back to the start, Read
    // would find nothing.
    stream->Seek(0, 0);
    RawMeshDefinition* back = KIV::Serial::SerialiserXML::Read<RawMeshDefinition>(stream);
    stream->RemoveReference();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetNumMeshParts(), 1);
    const RawMeshPartDefinition* read = back->GetMeshPart(0);
    EXPECT_EQ(read->GetJointIndex(), 1);
    EXPECT_EQ(read->GetShaderName(), "lit <&> \"shader\"");
    ASSERT_EQ(read->GetVertices().size(), 3u);
    EXPECT_FLOAT_EQ(read->GetVertices()[1].position.y, -2.0f);
    EXPECT_FLOAT_EQ(read->GetVertices()[2].texcoord[3].y, 0.75f);
    EXPECT_EQ(read->GetIndices().GetIndices(), (std::vector<uint32_t>{2, 0, 1}));
    // The material the part was made with holds the file's textures, in order.
    const RawMaterial* material = read->GetMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->GetNumAttributes(), 2);
    EXPECT_EQ(material->GetAttribute(0)->GetName(), "diffuseSampler");
    EXPECT_EQ(material->GetAttribute(0)->GetKind(), RawMaterialAttribute::KIND_TEXTURE_URL);
    EXPECT_STREQ(material->GetAttribute(0)->GetTextureURL().GetURL().CString(), "data/textures/bark.tga");
    EXPECT_EQ(material->GetAttribute(1)->GetName(), "detailSampler");
    ASSERT_NE(back->GetSkeleton(), nullptr);
    ASSERT_EQ(back->GetSkeleton()->GetNumJoints(), 2);
    EXPECT_EQ(back->GetSkeleton()->GetJoint(1)->name, "knee");
    EXPECT_EQ(back->GetSkeleton()->GetJoint(1)->parent, 0);
    EXPECT_FLOAT_EQ(back->GetSkeleton()->GetJoint(1)->matrix[12], 3.0f);
    back->RemoveReference();
}

// A mesh file reads and writes back byte for byte, and every object read is held once: by the
// definition (parts, skeleton), by its part (material) or by its material (attributes).
TEST(MeshTypes, FileReadAndWrittenBackUnchanged)
{
    // Binary mode keeps line endings as they are stored, which the byte comparison at the end
    // depends on.
    std::ifstream file(KIV_RENDER_TEST_DATA "/tree.mesh.xml", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    // A file that could not be opened also gives empty text, so the test stops here and not in the
    // parser.
    ASSERT_FALSE(text.empty());

    auto* in = new KIV::Core::StreamMemory(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    RawMeshDefinition* raw = KIV::Serial::SerialiserXML::Read<RawMeshDefinition>(in);
    in->RemoveReference();
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->GetNumMeshParts(), 2);
    ASSERT_NE(raw->GetSkeleton(), nullptr);
    // A count of one shows that the reader kept no reference of its own; a second one would keep
    // the object alive after raw is released.
    EXPECT_EQ(raw->GetSkeleton()->GetReferenceCount(), 1);
    for (int i = 0; i < raw->GetNumMeshParts(); ++i) {
        SCOPED_TRACE(i);
        const RawMeshPartDefinition* part = raw->GetMeshPart(i);
        EXPECT_EQ(part->GetReferenceCount(), 1);
        EXPECT_EQ(part->GetMaterial()->GetReferenceCount(), 1);
        ASSERT_GE(part->GetMaterial()->GetNumAttributes(), 1);
        EXPECT_EQ(part->GetMaterial()->GetAttribute(0)->GetReferenceCount(), 1);
    }

    KIV::Core::StreamMemory out;
    ASSERT_TRUE(KIV::Serial::SerialiserXML::Write(&out, *raw));
    raw->RemoveReference();
    // The length is passed explicitly, so the comparison covers the bytes written and needs no
    // terminator in the stream.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.RawStream()), out.Length()), text);
}
