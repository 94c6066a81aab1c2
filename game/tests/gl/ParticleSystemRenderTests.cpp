// Particle emitters drawn on Mesa's GL, from a vertex buffer object: the quads GL receives
// (read back through feedback mode, with their colours) in ring order, the older part of a
// ring that runs past its end first, and the puff texture bound when its picture loads and
// texturing off when it is missing.
#include "game/objects/ParticleSystem.h"
#include "game/tests/gl/DisplayHost.h"

#include "core/tests/TemporaryFolder.h"
#include "render/Buffer.h"
#include "render/TextureStatic.h"

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <vector>

using KIV::Core::Vector2;
using Colour = ParticleSystem::Colour;

namespace
{

struct FedVertex
{
    Vector2<float> window;
    float red, green, blue, alpha;
};

class ParticlePicture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        ASSERT_TRUE(temporary.IsValid());
        root = temporary.Path();
        std::filesystem::create_directories(root / "data" / "sprites");
        std::filesystem::current_path(root);
    }
    void TearDown() override
    {
        KIV::Render::SetVertexArrayBindings(0);
        std::filesystem::current_path(previous);
    }

    // One window pixel per world unit, the origin in the window's middle.
    static void Project()
    {
        glViewport(0, 0, 1024, 768);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-512.0, 512.0, -384.0, 384.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
    }

    // The polygons GL received while the system drew, in order.
    static std::vector<std::vector<FedVertex>> DrawAndCapture(ParticleSystem& system)
    {
        Project();
        std::vector<GLfloat> buffer(4096, 0.0f);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        system.Render();
        const GLint count = glRenderMode(GL_RENDER);
        glEnable(GL_CULL_FACE);
        std::vector<std::vector<FedVertex>> polygons;
        for (GLint i = 0; i < count;) {
            if (static_cast<GLint>(buffer[i++]) != GL_POLYGON_TOKEN) {
                break;
            }
            const GLint n = static_cast<GLint>(buffer[i++]);
            std::vector<FedVertex> polygon;
            for (GLint v = 0; v < n; ++v, i += 7) {
                polygon.push_back({Vector2<float>(buffer[i] - 512.0f, buffer[i + 1] - 384.0f), buffer[i + 3], buffer[i + 4],
                                   buffer[i + 5], buffer[i + 6]});
            }
            polygons.push_back(polygon);
        }
        return polygons;
    }

    // Four a second for a second, rising 100 units a second, in half-sides of 5: after five
    // steps of 0.3 s the ring runs from slot 1 to slot 3 and on to slot 0.
    static void Wrap(ParticleSystem& system)
    {
        system.Initialise(4.0f, 1.0f);
        system.SetSizes(5.0f, 5.0f);
        system.SetSpeedRange(100.0f, 100.0f);
        system.SetColours(Colour(200, 40, 40, 255), Colour(200, 40, 40, 255), Colour(200, 40, 40, 255), 10.0f);
        system.SetIntensity(1.0f);
        for (int step = 0; step < 5; ++step) {
            system.Update(0.3f);
        }
    }

    // The ring slot whose square holds every vertex of the polygon; -1 for none.
    static int SlotOf(const ParticleSystem& system, const std::vector<FedVertex>& polygon)
    {
        for (int slot = 0; slot < system.GetCapacity(); ++slot) {
            const Vector2<float> centre = system.GetParticle(slot).position;
            bool inside = !polygon.empty();
            for (const FedVertex& vertex : polygon) {
                inside = inside && std::abs(vertex.window.x - centre.x) <= 5.01f && std::abs(vertex.window.y - centre.y) <= 5.01f;
            }
            if (inside) {
                return slot;
            }
        }
        return -1;
    }

    // The slots of the polygons in drawing order, each once per run of its polygons.
    static std::vector<int> Slots(const ParticleSystem& system, const std::vector<std::vector<FedVertex>>& polygons)
    {
        std::vector<int> order;
        for (const auto& polygon : polygons) {
            const int slot = SlotOf(system, polygon);
            if (order.empty() || order.back() != slot) {
                order.push_back(slot);
            }
        }
        return order;
    }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-particles"};
    std::filesystem::path root;
    std::filesystem::path previous;
};

}

TEST_F(ParticlePicture, UsageExample)
{
    // Without its picture the system draws untextured squares in the particles' colours (a
    // mix of a colour with itself may truncate one below it).
    ParticleSystem system;
    Wrap(system);
    ASSERT_NE(system.GetPositionArray()->GetBuffer()->GetBufferObject(), 0u);  // a buffer object under GL
    EXPECT_EQ(system.GetTexture(), nullptr);
    glEnable(GL_TEXTURE_2D);
    const std::vector<std::vector<FedVertex>> polygons = DrawAndCapture(system);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    ASSERT_FALSE(polygons.empty());
    for (const auto& polygon : polygons) {
        for (const FedVertex& vertex : polygon) {
            EXPECT_NEAR(vertex.red, 200.0f / 255.0f, 0.01f);
            EXPECT_NEAR(vertex.green, 40.0f / 255.0f, 0.01f);
            EXPECT_NEAR(vertex.alpha, 1.0f, 0.01f);
        }
    }
}

TEST_F(ParticlePicture, ARingPastItsEndDrawsItsOlderPartFirst)
{
    ParticleSystem system;
    Wrap(system);
    ASSERT_EQ(system.GetFirst(), 1);
    ASSERT_EQ(system.GetCount(), 4);

    // Slots 1, 2 and 3 from the first call, then slot 0 from the second; a quad may come
    // back as one polygon or as two triangles.
    EXPECT_EQ(Slots(system, DrawAndCapture(system)), (std::vector<int>{1, 2, 3, 0}));

    // As the oldest die the drawing follows the ring from its new first slot.
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        system.Update(0.2f);
        std::vector<int> ring;
        for (int i = 0; i < system.GetCount(); ++i) {
            ring.push_back((system.GetFirst() + i) % system.GetCapacity());
        }
        EXPECT_EQ(Slots(system, DrawAndCapture(system)), ring);
    }
}

TEST_F(ParticlePicture, ThePuffIsBoundWhenItsPictureLoads)
{
    std::filesystem::copy_file(std::filesystem::path(RELPRST_DATA_DIR) / "sprites" / "particle.tga",
                               root / "data" / "sprites" / "particle.tga");
    ParticleSystem system;
    Wrap(system);
    ASSERT_NE(system.GetTexture(), nullptr);
    ASSERT_TRUE(system.GetTexture()->IsLoaded());
    glDisable(GL_TEXTURE_2D);
    const std::vector<std::vector<FedVertex>> polygons = DrawAndCapture(system);
    EXPECT_FALSE(polygons.empty());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(bound, 0);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(ParticlePicture, NoParticlesNoDrawing)
{
    ParticleSystem system;
    system.Initialise(4.0f, 1.0f);
    EXPECT_TRUE(DrawAndCapture(system).empty());
}
