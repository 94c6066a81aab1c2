// The mesh-definition types described to the core's reflection and factory, so mesh files
// are read and written through the serialisation library. Each class is written under its
// own name, each member under the name given here:
//
//     <RawMeshDefinition>
//       <skeleton><SkeletonDefinition><joints><JointDefinition>
//         <name>hip</name><matrix><float>1.000000</float>...</matrix><parent>-1</parent>
//       </JointDefinition></joints></SkeletonDefinition></skeleton>
//       <parts><RawMeshPartDefinition>
//         <joint_index>-1</joint_index><shader>lit</shader>
//         <vertices><RawVertex><position>0.000000, 0.000000, 0.000000</position>...</RawVertex></vertices>
//         <indices><primitive_type>4</primitive_type><values><unsigned int>0</unsigned int>...</values></indices>
//         <material><attributes><RawMaterialAttribute>
//           <name>diffuseSampler</name><kind>2</kind><url>data/textures/bark.tga</url>
//         </RawMaterialAttribute></attributes></material>
//       </RawMeshPartDefinition></parts>
//     </RawMeshDefinition>
//
// The descriptions are made when the library loads and go when it unloads, newest first
// (RendererState.h's library object holds them). Nothing else in the library depends on them
// being there.
#include "render/MeshTypes.h"

#include "render/Material.h"
#include "render/RawMeshDefinition.h"
#include "render/Skeleton.h"

#include "core/Factory.h"
#include "core/TypeClass.h"
#include "core/TypeContainer.h"
#include "core/TypePointer.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace KIV::Render
{

template <typename T>
T* MeshTypes::Keep(std::unique_ptr<T> type)
{
    T* kept = type.get();
    types.push_back(std::move(type));
    return kept;
}

// A data member's offset from its pointer-to-member (the offset in this ABI), for the members
// described by a type other than their own.
template <typename T, typename M>
unsigned MeshTypes::MemberOffset(M T::*member)
{
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "unexpected pointer-to-member layout");
    std::ptrdiff_t offset = 0;
    std::memcpy(&offset, &member, sizeof(offset));
    return static_cast<unsigned>(offset);
}

MeshTypes::MeshTypes()
{
    using KIV::Core::String;
    using KIV::Core::TypeClass;
    using KIV::Core::TypeContainer;

    auto* vertex = Keep(std::make_unique<TypeClass<RawVertex>>(String("RawVertex")));
    vertex->AddMember(String("position"), &RawVertex::position);
    vertex->AddMember(String("normal"), &RawVertex::normal);
    vertex->AddMember(String("tangent"), &RawVertex::tangent);
    vertex->AddMember(String("binormal"), &RawVertex::binormal);
    vertex->AddMember(String("colour0"), &RawVertex::colour0);
    vertex->AddMember(String("colour1"), &RawVertex::colour1);
    vertex->AddMember(String("texcoord"), &RawVertex::texcoord);
    vertex->AddMember(String("blend_weights"), &RawVertex::blendWeights);
    vertex->AddMember(String("blend_indices"), &RawVertex::blendIndices);
    Keep(std::make_unique<TypeContainer<std::vector<RawVertex>>>(String("RawVertices")));
    Keep(std::make_unique<TypeContainer<std::vector<uint32_t>>>(String("RawIndices")));

    auto* indexList = Keep(std::make_unique<TypeClass<RawIndexList>>(String("RawIndexList")));
    static_assert(sizeof(PrimitiveType) == sizeof(unsigned int), "primitive types are read as unsigned int");
    indexList->AddMember(String("primitive_type"), MemberOffset(&RawIndexList::primitiveType),
                         KIV::Core::TypeRegistry::GetType(KIV::Core::TypeInfo(typeid(unsigned int))));
    indexList->AddMember(String("values"), &RawIndexList::indices);

    KIV::Core::Factory::RegisterType(String("JointDefinition"),
                                     new KIV::Core::InstancerGeneric<SkeletonDefinition::JointDefinition>());
    auto* joint =
        Keep(std::make_unique<TypeClass<SkeletonDefinition::JointDefinition>>(String("JointDefinition")));
    joint->AddMember(String("name"), &SkeletonDefinition::JointDefinition::name);
    joint->AddMember(String("matrix"),
                     MemberOffset(&SkeletonDefinition::JointDefinition::matrix) +
                         unsigned(offsetof(KIV::Core::Matrix, elements)),
                     KIV::Core::TypeRegistry::GetType(KIV::Core::TypeInfo(typeid(float))), 16);
    joint->AddMember(String("parent"), &SkeletonDefinition::JointDefinition::parent);
    Keep(std::make_unique<TypeContainer<std::vector<SkeletonDefinition::JointDefinition*>>>(
        String("JointDefinitions")));

    KIV::Core::Factory::RegisterType(String("SkeletonDefinition"),
                                     new KIV::Core::InstancerGeneric<SkeletonDefinition>());
    auto* skeleton = Keep(std::make_unique<TypeClass<SkeletonDefinition>>(String("SkeletonDefinition")));
    skeleton->AddMember(String("joints"), &SkeletonDefinition::joints);
    Keep(std::make_unique<TypeContainer<std::vector<KIV::Core::Reference<SkeletonDefinition>>>>(
        String("SkeletonDefinitions")));

    // A part's material is written inside its "material" element, as the raw material's
    // "attributes" (render/Material.h).
    RegisterMaterialTypes();
    Keep(std::make_unique<KIV::Core::TypePointer<RawMaterial, KIV::Core::Reference<RawMaterial>>>(
        String("RawMaterialPointer")));

    KIV::Core::Factory::RegisterType(String("RawMeshPartDefinition"),
                                     new KIV::Core::InstancerGeneric<RawMeshPartDefinition>());
    auto* part = Keep(std::make_unique<TypeClass<RawMeshPartDefinition>>(String("RawMeshPartDefinition")));
    part->AddMember(String("joint_index"), &RawMeshPartDefinition::jointIndex);
    part->AddMember(String("shader"), &RawMeshPartDefinition::shader);
    part->AddMember(String("vertices"), &RawMeshPartDefinition::vertices);
    part->AddMember(String("indices"), &RawMeshPartDefinition::indices);
    part->AddMember(String("material"), &RawMeshPartDefinition::material);
    Keep(std::make_unique<TypeContainer<std::vector<KIV::Core::Reference<RawMeshPartDefinition>>>>(
        String("RawMeshPartDefinitions")));

    KIV::Core::Factory::RegisterType(String("RawMeshDefinition"),
                                     new KIV::Core::InstancerGeneric<RawMeshDefinition>());
    auto* mesh = Keep(std::make_unique<TypeClass<RawMeshDefinition>>(String("RawMeshDefinition")));
    mesh->AddMember(String("skeleton"), &RawMeshDefinition::skeleton);
    mesh->AddMember(String("parts"), &RawMeshDefinition::parts);
}

MeshTypes::~MeshTypes()
{
    while (!types.empty()) {
        types.pop_back();
    }
}

}
