// What a fragment costs Mesa's llvmpipe under the states the menu's draws use, at 1,024 x 768
// under Xvfb: a quad over the whole window ten times a frame in each state, against the
// plainest (one colour, no test, no blending), reported as the CPU time of a fragment. The
// world draws with the depth and alpha tests on; textures default to the linear filter with
// the nearest mipmap; the star field's texels replace its white colour. Each frame ends with
// glFinish; the CPU figures are the whole process's, the rasterizer's threads included. Set
// LP_NUM_THREADS=0 to have the rasterizer work on the calling thread, which a loaded machine
// disturbs least. Needs a display (DISPLAY).
#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <vector>

namespace
{

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr int QUADS_A_FRAME = 10;

// The window and context as the game asks for them (RGBA8, depth 24, stencil 8), and a
// 256 x 256 opaque texture with its mipmaps.
bool Start()
{
    static bool started = false;
    static bool valid = false;
    if (started) {
        return valid;
    }
    started = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "FillBench: SDL video did not start: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("FillBench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WIDTH, HEIGHT,
                                          SDL_WINDOW_OPENGL);
    if (!window || !SDL_GL_CreateContext(window)) {
        std::fprintf(stderr, "FillBench: no GL window (is DISPLAY set?): %s\n", SDL_GetError());
        return false;
    }
    std::vector<unsigned char> texels(256 * 256 * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        texels[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>(i * 37);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glViewport(0, 0, WIDTH, HEIGHT);
    glDepthFunc(GL_LEQUAL);
    glAlphaFunc(GL_GREATER, 0.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    valid = true;
    return true;
}

struct State
{
    const char* name;
    bool worldTests;     // depth test (depth writes off) and alpha test, as the world draws
    bool blend;
    GLint filter;        // minification filter; 0: untextured
    GLint environment;   // how the texels meet the white colour
    float repeat;        // texture repeats across the window: above 4 the texels are minified
};

const State STATES[] = {
    {"one colour, nothing else (the floor)", false, false, 0, GL_MODULATE, 1.0f},
    {"one colour, depth and alpha tests", true, false, 0, GL_MODULATE, 1.0f},
    {"one colour, tests, blended", true, true, 0, GL_MODULATE, 1.0f},
    {"texture nearest", false, false, GL_NEAREST, GL_MODULATE, 4.0f},
    {"texture linear", false, false, GL_LINEAR, GL_MODULATE, 4.0f},
    {"texture linear, nearest mipmap, minified", false, false, GL_LINEAR_MIPMAP_NEAREST, GL_MODULATE, 8.0f},
    {"texture linear, linear mipmaps, minified", false, false, GL_LINEAR_MIPMAP_LINEAR, GL_MODULATE, 8.0f},
    {"nearest mipmap, tests, blended, modulate", true, true, GL_LINEAR_MIPMAP_NEAREST, GL_MODULATE, 8.0f},
    {"nearest mipmap, tests, blended, replace", true, true, GL_LINEAR_MIPMAP_NEAREST, GL_REPLACE, 8.0f},
};

void Apply(const State& state)
{
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    state.worldTests ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    state.worldTests ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
    state.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    if (state.filter != 0) {
        glEnable(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, state.filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, state.environment);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

void WholeWindow(benchmark::State& bench)
{
    if (!Start()) {
        bench.SkipWithError("no GL window");
        return;
    }
    const State& state = STATES[bench.range(0)];
    bench.SetLabel(state.name);
    Apply(state);
    for (auto _ : bench) {
        for (int i = 0; i < QUADS_A_FRAME; ++i) {
            glBegin(GL_QUADS);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glTexCoord2f(0.0f, 0.0f);
            glVertex2f(-1.0f, -1.0f);
            glTexCoord2f(state.repeat, 0.0f);
            glVertex2f(1.0f, -1.0f);
            glTexCoord2f(state.repeat, state.repeat);
            glVertex2f(1.0f, 1.0f);
            glTexCoord2f(0.0f, state.repeat);
            glVertex2f(-1.0f, 1.0f);
            glEnd();
        }
        glFinish();
    }
    bench.counters["per_fragment"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * QUADS_A_FRAME * WIDTH * HEIGHT,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}

BENCHMARK(WholeWindow)
    ->DenseRange(0, static_cast<int>(std::size(STATES)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
