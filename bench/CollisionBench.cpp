// Ray queries of the collision library's AABB tree against a plain loop over every triangle,
// on meshes of about 100,000 triangles: a rolling height field and a random triangle soup.
// (The reference ray tracer we would compare with is not available on this machine; the loop
// is the peer, and the ratio says what the tree buys.)
#include "collision/Mesh.h"
#include "collision/MeshDefinition.h"
#include "collision/System.h"
#include "collision/tree/RayCollider.h"
#include "collision/tree/RayTriangle.h"
#include "core/Math.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

// The peer: every triangle tested, nearest front-facing hit kept.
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
BENCHMARK(BM_BruteForceRay)->Arg(0)->Arg(1);
BENCHMARK(BM_BuildTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
