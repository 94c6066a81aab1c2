// The mesh-definition types as reflection and the factory see them once the library has
// loaded: their names, their members in file order, and objects made by name.
#include "render/RawMeshDefinition.h"

#include "core/Factory.h"
#include "core/TypeClass.h"
#include "core/TypeRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

using namespace KIV::Render;
using KIV::Core::TypeInfo;
using KIV::Core::TypeRegistry;

namespace
{

std::string Members(const std::type_info& type)
{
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
    return description->GetName().CString() + (":" + names);
}

}

TEST(MeshTypes, UsageExample)
{
    // A part made by name, as a reader makes the elements of a definition's part list.
    RawMeshPartDefinition* part = KIV::Core::Factory::Create<RawMeshPartDefinition>(KIV::Core::String("RawMeshPartDefinition"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetReferenceCount(), 1);
    EXPECT_EQ(part->GetJointIndex(), -1);
    part->RemoveReference();

    EXPECT_EQ(TypeRegistry::GetType(KIV::Core::String("RawMeshDefinition")),
              TypeRegistry::GetType(TypeInfo(typeid(RawMeshDefinition))));
}

TEST(MeshTypes, MembersInFileOrder)
{
    struct Case
    {
        const std::type_info& type;
        const char* members;
    };
    const Case cases[] = {
        {typeid(RawMeshDefinition), "RawMeshDefinition:skeleton,parts"},
        {typeid(RawMeshPartDefinition), "RawMeshPartDefinition:joint_index,shader,vertices,indices"},
        {typeid(RawIndexList), "RawIndexList:primitive_type,values"},
        {typeid(RawVertex),
         "RawVertex:position,normal,tangent,binormal,colour0,colour1,texcoord[8],blend_weights,blend_indices"},
        {typeid(SkeletonDefinition), "SkeletonDefinition:joints"},
        {typeid(SkeletonDefinition::JointDefinition), "JointDefinition:name,matrix[16],parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        EXPECT_EQ(Members(c.type), c.members);
    }
    for (const char* container : {"RawVertices", "RawIndices", "JointDefinitions", "SkeletonDefinitions",
                                  "RawMeshPartDefinitions"}) {
        EXPECT_NE(TypeRegistry::GetType(KIV::Core::String(container)), nullptr) << container;
    }
    for (const char* made : {"JointDefinition", "SkeletonDefinition", "RawMeshDefinition"}) {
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
