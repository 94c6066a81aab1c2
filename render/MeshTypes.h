// The mesh-definition types described to the core's reflection and factory (MeshTypes.cpp
// shows the file they read and write). Private to KIVRender: the library's one object
// (RendererState.h) holds them from the library's load to its unload.
#pragma once

#include "core/Type.h"

#include <memory>
#include <vector>

namespace KIV::Render
{

class MeshTypes
{
public:
    MeshTypes();    // describes and registers every type
    ~MeshTypes();   // newest first
    MeshTypes(const MeshTypes&) = delete;
    MeshTypes& operator=(const MeshTypes&) = delete;

private:
    template <typename T>
    T* Keep(std::unique_ptr<T> type);
    template <typename T, typename M>
    static unsigned MemberOffset(M T::*member);

    std::vector<std::unique_ptr<KIV::Core::Type>> types;   // in construction order
};

}
