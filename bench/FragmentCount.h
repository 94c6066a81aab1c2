// How many fragments a draw sends through the rasterizer, counted by occlusion queries: every
// one, and those the alpha test lets through (alpha above 0, as the renderer sets the test),
// which are the only ones that can change a pixel under the game's blending. A software
// rasterizer pays for each fragment it shades, so the two counts and a frame's CPU time tell
// the price of a fragment and how much of the fill the picture needs. Zeros when the driver
// has no occlusion queries; the GL context must be current.
#pragma once

#include "render/ExtensionRegistry.h"
#include "render/Renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <functional>

struct FragmentCount
{
    double drawn = 0.0;  // every fragment rasterized
    double shown = 0.0;  // those with alpha above 0
};

// Runs frame twice, handing it the draw to do inside it: once counted with the alpha test
// off, once with it on. The test is left on, as the renderer sets it.
inline FragmentCount CountFragments(const std::function<void(const std::function<void()>&)>& frame,
                                    const std::function<void()>& draw)
{
    FragmentCount count;
    KIV::Render::GLExtensionRegistry* registry = KIV::Render::GetExtensionRegistry();
    if (!registry || !registry->QueryExtension(KIV::Core::StringBase<char>("GL_ARB_occlusion_query"))) {
        return count;
    }
    using Registry = KIV::Render::ExtensionRegistry;
    const auto genQueries = reinterpret_cast<PFNGLGENQUERIESARBPROC>(Registry::GetProcAddress("glGenQueriesARB"));
    const auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESARBPROC>(Registry::GetProcAddress("glDeleteQueriesARB"));
    const auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYARBPROC>(Registry::GetProcAddress("glBeginQueryARB"));
    const auto endQuery = reinterpret_cast<PFNGLENDQUERYARBPROC>(Registry::GetProcAddress("glEndQueryARB"));
    const auto getResult =
        reinterpret_cast<PFNGLGETQUERYOBJECTUIVARBPROC>(Registry::GetProcAddress("glGetQueryObjectuivARB"));
    if (!genQueries || !deleteQueries || !beginQuery || !endQuery || !getResult) {
        return count;
    }
    GLuint query = 0;
    genQueries(1, &query);
    for (const bool alphaTest : {false, true}) {
        frame([&] {
            if (alphaTest) {
                glEnable(GL_ALPHA_TEST);
            } else {
                glDisable(GL_ALPHA_TEST);
            }
            beginQuery(GL_SAMPLES_PASSED_ARB, query);
            draw();
            endQuery(GL_SAMPLES_PASSED_ARB);
            glEnable(GL_ALPHA_TEST);
        });
        GLuint samples = 0;
        getResult(query, GL_QUERY_RESULT_ARB, &samples);
        (alphaTest ? count.shown : count.drawn) = static_cast<double>(samples);
    }
    deleteQueries(1, &query);
    return count;
}

// The two counts as a benchmark's counters, beside its CPU time a frame.
inline void ReportFragments(benchmark::State& state, const FragmentCount& count)
{
    state.counters["fragments"] = count.drawn;
    state.counters["shown"] = count.shown;
}
