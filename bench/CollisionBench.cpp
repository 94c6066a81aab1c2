// Ray queries of the collision library's AABB tree against Embree 3 single rays and a plain
// loop over every triangle, on meshes of about 100,000 triangles: a rolling height field and
// a random triangle soup. Embree as packaged does not cull back faces, so its peer rejects
// back-facing hits in an intersection filter to answer our question (the nearest front face),
// and before timing it counts the rays where it and our tree disagree on hit or distance.
#include "bench/InterleavedMain.h"
#include "collision/Mesh.h"
#include "collision/MeshDefinition.h"
#include "collision/System.h"
#include "collision/tree/RayCollider.h"
#include "collision/tree/RayTriangle.h"
#include "core/Math.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

using KIV::Collision::Tree::IntersectTriangle;
using KIV::Core::Math;
using Vector3f = KIV::Core::Vector3<float>;

struct Scene
{
    std::vector<Vector3f> vertices;
    std::vector<unsigned int> indices;
    std::vector<Vector3f> origins;
    std::vector<Vector3f> directions;
};

float Uniform(float low, float high)
{
    return low + Math::Random(high - low);
}

// 224 x 224 quads, two triangles each: 100,352 triangles facing up.
Scene HeightField()
{
    Scene s;
    const int n = 224;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            s.vertices.push_back(Vector3f(fx, fy, 4.0f * std::sin(fx * 0.11f) * std::cos(fy * 0.07f) + std::sin(fx * fy * 0.01f)));
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            unsigned int i = static_cast<unsigned int>(y * (n + 1) + x);
            s.indices.insert(s.indices.end(), {i, i + 1, i + n + 2, i, i + n + 2, i + n + 1});
        }
    }
    Math::SeedRandom(5);
    for (int r = 0; r < 1024; ++r) {
        s.origins.push_back(Vector3f(Uniform(0.0f, 224.0f), Uniform(0.0f, 224.0f), 30.0f));
        s.directions.push_back(Vector3f(Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), -1.0f));
    }
    return s;
}

// 100,000 triangles of random place and facing in a 100-unit cube, cast at from outside.
Scene Soup()
{
    Scene s;
    Math::SeedRandom(9);
    for (int t = 0; t < 100000; ++t) {
        Vector3f centre(Uniform(-50.0f, 50.0f), Uniform(-50.0f, 50.0f), Uniform(-50.0f, 50.0f));
        for (int corner = 0; corner < 3; ++corner) {
            s.indices.push_back(static_cast<unsigned int>(s.vertices.size()));
            s.vertices.push_back(centre + Vector3f(Uniform(-1.5f, 1.5f), Uniform(-1.5f, 1.5f), Uniform(-1.5f, 1.5f)));
        }
    }
    for (int r = 0; r < 1024; ++r) {
        Vector3f origin(Uniform(-80.0f, 80.0f), Uniform(-80.0f, 80.0f), 90.0f);
        Vector3f target(Uniform(-50.0f, 50.0f), Uniform(-50.0f, 50.0f), Uniform(-50.0f, 50.0f));
        s.origins.push_back(origin);
        s.directions.push_back(target - origin);
    }
    return s;
}

const Scene& GetScene(int which)
{
    static const Scene field = HeightField();
    static const Scene soup = Soup();
    return which == 0 ? field : soup;
}

KIV::Collision::MeshDefinition* Define(const Scene& s)
{
    KIV::Collision::RawGeometry raw;
    raw.vertices = s.vertices.data();
    raw.vertexCount = static_cast<int>(s.vertices.size());
    raw.vertexStride = 12;
    raw.indices = s.indices.data();
    raw.indexCount = static_cast<int>(s.indices.size());
    auto* definition = new KIV::Collision::MeshDefinition();
    definition->Initialise(&raw, 1);
    return definition;
}

// Embree's scene over one of ours, built once and kept for the run, with the number of the
// scene's rays on which it and our tree disagree.
class EmbreePeer
{
public:
    explicit EmbreePeer(const Scene& s);
    ~EmbreePeer();
    EmbreePeer(const EmbreePeer&) = delete;
    EmbreePeer& operator=(const EmbreePeer&) = delete;

    bool IsValid() const { return scene != nullptr; }
    // The nearest front-facing hit's ray parameter (in multiples of the direction).
    bool Intersect(const Vector3f& origin, const Vector3f& direction, float& t) const;
    int GetDisagreements() const { return disagreements; }

private:
    int CountDisagreements(const Scene& s) const;

    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    int disagreements = 0;
};

void ReportError(void*, RTCError code, const char* message)
{
    std::fprintf(stderr, "Embree: error %d: %s\n", static_cast<int>(code), message ? message : "");
}

// Rejects hits on faces seen from behind, and on edge-on faces, as our collider's culling
// does. Embree's geometry normal is (v1 - v0) x (v2 - v0): a front face has it against the ray.
void CullBackFaces(const RTCFilterFunctionNArguments* args)
{
    for (unsigned int i = 0; i < args->N; ++i) {
        if (args->valid[i] != -1) {
            continue;
        }
        float facing = RTCRayN_dir_x(args->ray, args->N, i) * RTCHitN_Ng_x(args->hit, args->N, i) +
                       RTCRayN_dir_y(args->ray, args->N, i) * RTCHitN_Ng_y(args->hit, args->N, i) +
                       RTCRayN_dir_z(args->ray, args->N, i) * RTCHitN_Ng_z(args->hit, args->N, i);
        if (!(facing < 0.0f)) {
            args->valid[i] = 0;
        }
    }
}

EmbreePeer::EmbreePeer(const Scene& s)
{
    device = rtcNewDevice(nullptr);
    if (!device) {
        std::fprintf(stderr, "Embree: no device (error %d)\n", static_cast<int>(rtcGetDeviceError(nullptr)));
        return;
    }
    rtcSetDeviceErrorFunction(device, ReportError, nullptr);
    RTCScene made = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Copied into Embree's own buffers, which it pads for its vector loads.
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                 3 * sizeof(float), s.vertices.size()));
    auto* indices = static_cast<unsigned int*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned int), s.indices.size() / 3));
    if (!vertices || !indices) {
        rtcReleaseGeometry(geometry);
        rtcReleaseScene(made);
        return;
    }
    for (size_t v = 0; v < s.vertices.size(); ++v) {
        vertices[3 * v] = s.vertices[v].x;
        vertices[3 * v + 1] = s.vertices[v].y;
        vertices[3 * v + 2] = s.vertices[v].z;
    }
    std::copy(s.indices.begin(), s.indices.end(), indices);
    rtcSetGeometryIntersectFilterFunction(geometry, CullBackFaces);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(made, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(made);
    if (rtcGetDeviceError(device) != RTC_ERROR_NONE) {
        rtcReleaseScene(made);
        return;
    }
    scene = made;
    disagreements = CountDisagreements(s);
}

EmbreePeer::~EmbreePeer()
{
    if (scene) {
        rtcReleaseScene(scene);
    }
    if (device) {
        rtcReleaseDevice(device);
    }
}

bool EmbreePeer::Intersect(const Vector3f& origin, const Vector3f& direction, float& t) const
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit query;
    query.ray.org_x = origin.x;
    query.ray.org_y = origin.y;
    query.ray.org_z = origin.z;
    query.ray.tnear = 0.0f;
    query.ray.dir_x = direction.x;
    query.ray.dir_y = direction.y;
    query.ray.dir_z = direction.z;
    query.ray.time = 0.0f;
    query.ray.tfar = 3.4028235e38f;
    query.ray.mask = ~0u;
    query.ray.id = 0;
    query.ray.flags = 0;
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &query);
    t = query.ray.tfar;
    return query.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

// Our collider with the system's settings, straight on the tree, against Embree on every ray
// of the scene: the same hit or miss, and the same distance to a relative 1e-4.
int EmbreePeer::CountDisagreements(const Scene& s) const
{
    KIV::Collision::MeshDefinition* definition = Define(s);
    KIV::Collision::Tree::RayCollider collider;
    collider.SetClosestHit(true);
    collider.SetCulling(true);
    int count = 0;
    for (size_t r = 0; r < s.origins.size(); ++r) {
        float t = 0.0f;
        bool theirs = Intersect(s.origins[r], s.directions[r], t);
        bool ours = collider.Collide(s.origins[r], s.directions[r], *definition->GetModel());
        if (theirs != ours) {
            ++count;
            continue;
        }
        if (ours) {
            float distance = t * std::sqrt(KIV::Collision::Tree::Dot(s.directions[r], s.directions[r]));
            float mine = collider.GetHits().front().distance;
            if (std::fabs(distance - mine) > 1e-4f * std::fmax(distance, mine)) {
                ++count;
            }
        }
    }
    definition->RemoveReference();
    return count;
}

const EmbreePeer& GetPeer(int which)
{
    static const EmbreePeer field(GetScene(0));
    static const EmbreePeer soup(GetScene(1));
    return which == 0 ? field : soup;
}

void SetLabel(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "height field" : "soup");
}

// The library's query, through a system holding one placed mesh.
void BM_CollideRay(benchmark::State& state)
{
    const Scene& s = GetScene(static_cast<int>(state.range(0)));
    KIV::Collision::MeshDefinition* definition = Define(s);
    auto* mesh = new KIV::Collision::Mesh();
    mesh->Initialise(definition, nullptr);
    definition->RemoveReference();
    KIV::Collision::System system;
    system.AddMesh(mesh);

    size_t r = 0;
    int hits = 0;
    for (auto _ : state) {
        KIV::Collision::Contact contact;
        hits += system.CollideRay(contact, s.origins[r], s.directions[r]) ? 1 : 0;
        benchmark::DoNotOptimize(contact);
        r = (r + 1) % s.origins.size();
    }
    state.counters["hit rate"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    SetLabel(state);
    system.RemoveMesh(mesh);
    mesh->RemoveReference();
}

// The tree alone, with the system's settings: the question Embree's peer answers, without
// the system's per-query work (bringing the placement up to date, the hit point).
void BM_TreeRay(benchmark::State& state)
{
    const Scene& s = GetScene(static_cast<int>(state.range(0)));
    KIV::Collision::MeshDefinition* definition = Define(s);
    KIV::Collision::Tree::RayCollider collider;
    collider.SetClosestHit(true);
    collider.SetCulling(true);
    size_t r = 0;
    int hits = 0;
    for (auto _ : state) {
        hits += collider.Collide(s.origins[r], s.directions[r], *definition->GetModel()) ? 1 : 0;
        benchmark::DoNotOptimize(collider.GetHits().data());
        r = (r + 1) % s.origins.size();
    }
    state.counters["hit rate"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    SetLabel(state);
    definition->RemoveReference();
}

// The peer: Embree 3, one ray a call, back faces rejected by the filter.
void BM_EmbreeRay(benchmark::State& state)
{
    const Scene& s = GetScene(static_cast<int>(state.range(0)));
    const EmbreePeer& peer = GetPeer(static_cast<int>(state.range(0)));
    if (!peer.IsValid()) {
        state.SkipWithError("Embree scene not built");
        return;
    }
    size_t r = 0;
    int hits = 0;
    for (auto _ : state) {
        float t = 0.0f;
        hits += peer.Intersect(s.origins[r], s.directions[r], t) ? 1 : 0;
        benchmark::DoNotOptimize(t);
        r = (r + 1) % s.origins.size();
    }
    state.counters["hit rate"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    state.counters["disagreements"] = peer.GetDisagreements();
    SetLabel(state);
}

// The plain loop: every triangle tested, nearest front-facing hit kept.
void BM_BruteForceRay(benchmark::State& state)
{
    const Scene& s = GetScene(static_cast<int>(state.range(0)));
    size_t r = 0;
    int hits = 0;
    for (auto _ : state) {
        const Vector3f& origin = s.origins[r];
        const Vector3f& direction = s.directions[r];
        float best = 3.4028235e38f;
        int face = -1;
        for (size_t t = 0; t < s.indices.size() / 3; ++t) {
            const Vector3f& v0 = s.vertices[s.indices[3 * t]];
            float tt, u, v;
            if (IntersectTriangle(origin, direction, v0, s.vertices[s.indices[3 * t + 1]] - v0,
                                  s.vertices[s.indices[3 * t + 2]] - v0, true, tt, u, v) &&
                tt < best) {
                best = tt;
                face = static_cast<int>(t);
            }
        }
        hits += face >= 0 ? 1 : 0;
        benchmark::DoNotOptimize(face);
        r = (r + 1) % s.origins.size();
    }
    state.counters["hit rate"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    SetLabel(state);
}

void BM_BuildTree(benchmark::State& state)
{
    const Scene& s = GetScene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        KIV::Collision::MeshDefinition* definition = Define(s);
        benchmark::DoNotOptimize(definition->GetModel());
        definition->RemoveReference();
    }
    SetLabel(state);
}

}

BENCHMARK(BM_CollideRay)->Arg(0)->Arg(1);
BENCHMARK(BM_TreeRay)->Arg(0)->Arg(1);
BENCHMARK(BM_EmbreeRay)->Arg(0)->Arg(1);
BENCHMARK(BM_BruteForceRay)->Arg(0)->Arg(1);
BENCHMARK(BM_BuildTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return KIV::Bench::RunInterleaved(argc, argv);
}
