// Particle emitters: the ring of particles, their quads in one vertex buffer, and drawing.
#include "game/objects/ParticleSystem.h"

#include "core/Assert.h"
#include "core/Math.h"
#include "core/URL.h"
#include "core/Vector3.h"
#include "render/Buffer.h"
#include "render/TextureStatic.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

// Particles live in a ring of fixed capacity whose slots match groups of four vertices in one
// interleaved buffer. After Initialise and the setters, Update locks the buffer, ages the living
// through Advance, drops the dead from the front, adds newcomers through Emit and unlocks. Render
// then draws the slots from first onward, in two pieces when they wrap. The setters for place,
// direction and speed affect only particles emitted later, because Emit copies those values into
// the particle.
const char* const TEXTURE = "data/sprites/particle.tga";
constexpr float MAX_FADE_OFFSET = 0.2f;
constexpr int VERTICES_PER_PARTICLE = 4;
// Position, colour and texture unit 0: the bits of their array types.
constexpr unsigned int BINDINGS = (1u << KIV::Render::ARRAY_POSITION) | (1u << KIV::Render::ARRAY_COLOUR) |
                                  (1u << KIV::Render::ARRAY_TEXCOORD0);
// 41 is 1 + 8 + 32, three separate bits; the build stops if the array type numbers change.
static_assert(BINDINGS == 41u);

// Each channel scaled and truncated toward zero, as the blends below need.
ParticleSystem::Colour Scaled(const ParticleSystem::Colour& c, float factor)
{
    auto channel = [factor](unsigned char value) { return static_cast<unsigned char>(value * factor); };
    return ParticleSystem::Colour(channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha));
}

// The callers' two weights add up to 1 and Scaled truncates, so a sum stays within a byte: two
// halves of 255 give 127 + 127 = 254.
ParticleSystem::Colour Sum(const ParticleSystem::Colour& a, const ParticleSystem::Colour& b)
{
    return ParticleSystem::Colour(static_cast<unsigned char>(a.red + b.red), static_cast<unsigned char>(a.green + b.green),
                                  static_cast<unsigned char>(a.blue + b.blue), static_cast<unsigned char>(a.alpha + b.alpha));
}

void SetVertex(KIV::Render::VertexArray* array, int vertex, float x, float y)
{
    const float values[2] = {x, y};
    // SetElement takes raw bytes, so this suits only arrays of two floats: the positions and the
    // texture coordinates.
    array->SetElement(vertex, reinterpret_cast<const unsigned char*>(values));
}

}

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() = default;  // the buffer goes with the last of its arrays

// Has to come before SetIntensity, whose rate it would reset to 0, and before Update, which does
// nothing without the arrays.
void ParticleSystem::Initialise(float newFullRate, float life)
{
    KIV_ASSERT(!positionArray, "ParticleSystem::Initialise is called once only");
    if (positionArray) {
        return;  // the first set-up stays
    }
    idleRate = 0.0f;
    fullRate = newFullRate;
    rate = 0.0f;
    // Life runs from 1 down to 0 whatever its length in seconds; 7.5 seconds lose about 0.133 a
    // second.
    decay = 1.0f / life;
    // Room for as many particles as the full rate can keep alive: 0.5 a second for 7.5 seconds is
    // 3.75, rounded up to 4.
    capacity = std::max(0, Math::ToInt(std::ceil(fullRate * life)));
    particles.assign(static_cast<size_t>(capacity), Particle());
    first = 0;
    count = 0;

    // Dynamic vertex data: a buffer object written whole at each unlock where GL has them,
    // client memory otherwise (and always without a GL context).
    KIV::Core::Reference<KIV::Render::InterleavedBuffer> buffer =
        KIV::Core::AdoptReference(new KIV::Render::InterleavedBuffer(capacity * VERTICES_PER_PARTICLE, 6));
    positionArray = KIV::Core::AdoptReference(
        buffer->AddVertexArray(KIV::Render::ARRAY_POSITION, KIV::Render::DATA_FLOAT, 2));
    colourArray = KIV::Core::AdoptReference(buffer->AddVertexArray(KIV::Render::ARRAY_COLOUR, KIV::Render::DATA_BYTE, 4));
    texCoordArray = KIV::Core::AdoptReference(
        buffer->AddVertexArray(KIV::Render::ARRAY_TEXCOORD0, KIV::Render::DATA_FLOAT, 2));
    buffer->Allocate();
    buffer->Lock(2);
    // Texture corners belong to the slot, not the particle, so they are written once. Their order
    // must match the corner order in Advance.
    for (int slot = 0; slot < capacity; ++slot) {
        const int vertex = slot * VERTICES_PER_PARTICLE;
        SetVertex(texCoordArray.Get(), vertex, 0.0f, 0.0f);
        SetVertex(texCoordArray.Get(), vertex + 1, 0.0f, 1.0f);
        SetVertex(texCoordArray.Get(), vertex + 2, 1.0f, 1.0f);
        SetVertex(texCoordArray.Get(), vertex + 3, 1.0f, 0.0f);
    }
    buffer->Unlock();

    texture = KIV::Core::AdoptReference(
        KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(KIV::Core::URL(TEXTURE)));
}

void ParticleSystem::SetPosition(const Vector2<float>& newPosition)
{
    position = newPosition;
}

void ParticleSystem::SetOrientation(const Quaternion& orientation)
{
    Vector3<float> up;
    Math::RotateVector(up, orientation, Vector3<float>(0.0f, 1.0f, 0.0f));
    direction = Vector2<float>(up.x, up.y);
    // Speed and direction are stored apart, and velocity is their product, so SetOrientation and
    // SetSpeed each have to renew it.
    velocity = direction * speed;
}

void ParticleSystem::SetSpread(float newSpread)
{
    spread = newSpread;
}

void ParticleSystem::SetSizes(float birth, float death)
{
    birthSize = birth;
    deathSize = death;
}

void ParticleSystem::SetAngleSpread(float newAngleSpread)
{
    angleSpread = newAngleSpread;
}

void ParticleSystem::SetColours(const Colour& a, const Colour& b, const Colour& fade, float divisor)
{
    colourA = a;
    colourB = b;
    fadeColour = fade;
    // The share of life over which a particle fades: a divisor of 4 gives the last quarter, before
    // its own fade offset is counted.
    fadeLength = 1.0f / divisor;
}

void ParticleSystem::SetSpeedRange(float slow, float fast)
{
    slowSpeed = slow;
    fastSpeed = fast;
    // Starts at the slow end, so a level chosen with SetSpeed has to be set again after this call.
    SetSpeed(0.0f);
}

void ParticleSystem::SetSpeed(float level)
{
    level = std::clamp(level, 0.0f, 1.0f);
    speed = slowSpeed * (1.0f - level) + fastSpeed * level;
    velocity = direction * speed;
}

void ParticleSystem::SetIntensity(float level)
{
    level = std::clamp(level, 0.0f, 1.0f);
    // Level 0 gives the idle rate, which Initialise sets to 0, and level 1 the full rate.
    // Particles already alive are not affected.
    rate = idleRate * (1.0f - level) + fullRate * level;
}

void ParticleSystem::Update(float dt)
{
    if (!positionArray) {
        return;
    }
    // This one lock also covers the colours that Emit and Advance write, since both arrays lie in
    // the same buffer.
    positionArray->Lock(2);

    // One life for all, so the dead are always the oldest, at the front of the ring.
    int dead = 0;
    for (int i = 0, index = first; i < count; ++i) {
        // Every living particle is aged exactly once, the index wrapping at the ring's end.
        if (Advance(index, dt)) {
            ++dead;
        }
        if (++index == capacity) {
            index = 0;
        }
    }
    // Moving the start frees the dead slots without copying. With capacity 4, first 3 and two
    // dead, 5 wraps to 1; one subtraction is enough, as no more than capacity can die.
    first += dead;
    if (first >= capacity) {
        first -= capacity;
    }
    count -= dead;

    // A full ring stops the emission; the accumulator keeps what is still owed.
    accumulator += rate * dt;
    while (accumulator > 1.0f && count < capacity) {
        // A time of 0 neither ages nor moves the newcomer, which starts at its birth size and
        // first ages at the next update.
        Advance(Emit(), 0.0f);  // writes the newcomer's quad
        accumulator -= 1.0f;
    }
    positionArray->Unlock();
}

// Needs a free slot and a locked buffer; the loop in Update provides both. Returns the slot so
// that the caller can write its quad.
int ParticleSystem::Emit()
{
    // The slot after the youngest particle: with capacity 4, first 3 and count 2, 5 wraps to 1.
    int index = first + count;
    if (index >= capacity) {
        index -= capacity;
    }
    Particle& particle = particles[static_cast<size_t>(index)];

    // Five draws per particle, in this order: jitter x, jitter y, colour mix, fade offset, turn.
    const float jitterX = static_cast<float>(Math::RandomFraction() * spread - spread * 0.5);
    const float jitterY = static_cast<float>(Math::RandomFraction() * spread - spread * 0.5);
    particle.position = position + Vector2<float>(jitterX, jitterY);
    const float t = static_cast<float>(Math::RandomFraction());
    // With t = 0.25, reds of 152 in colourB and 128 in colourA give 114 + 32 = 146.
    particle.colour = Sum(Scaled(colourB, 1.0f - t), Scaled(colourA, t));
    particle.life = 1.0f;
    // Up to a fifth of a life, so that particles born together do not fade in step.
    particle.fadeOffset = static_cast<float>(Math::RandomFraction() * MAX_FADE_OFFSET);
    particle.corner = Vector2<float>(1.0f, 1.0f);
    Quaternion turn;
    // Half the spread to either side: 0.4 gives at most 0.2 radians each way.
    Math::ConstructQuaternion(turn, 0.0f, 0.0f, static_cast<float>(Math::RandomFraction() * angleSpread - angleSpread * 0.5));
    Vector3<float> turned;
    Math::RotateVector(turned, turn, Vector3<float>(velocity.x, velocity.y, 0.0f));
    particle.velocity = Vector2<float>(turned.x, turned.y);

    // Written once here; Advance touches the colour again only when the fade begins.
    SetSlotColour(index, particle.colour);
    ++count;
    return index;
}

// Returns true once the particle has died. Its quad is then left as it was, since Update takes the
// slot out of the range that Render draws.
bool ParticleSystem::Advance(int index, float dt)
{
    Particle& particle = particles[static_cast<size_t>(index)];
    particle.life -= decay * dt;
    if (particle.life <= 0.0f) {
        return true;
    }
    particle.position += particle.velocity * dt;
    // Grows or shrinks evenly with age: from 0.02 to 0.15, half a life gives 0.085. This is half
    // the side of the square, which is then 0.17 wide.
    const float size = (1.0f - particle.life) * deathSize + particle.life * birthSize;
    const Vector2<float> e = particle.corner * size;
    const float x = particle.position.x;
    const float y = particle.position.y;
    const int vertex = index * VERTICES_PER_PARTICLE;
    // The four corners are one vector turned by quarter turns, so the quad is a square centred on
    // the particle for any direction of that vector.
    SetVertex(positionArray.Get(), vertex, x - e.x, y - e.y);
    SetVertex(positionArray.Get(), vertex + 1, x - e.y, y + e.x);
    SetVertex(positionArray.Get(), vertex + 2, x + e.x, y + e.y);
    SetVertex(positionArray.Get(), vertex + 3, x + e.y, y - e.x);

    const float v = particle.life - particle.fadeOffset;
    if (v < fadeLength) {
        // With a fadeLength of 0.25, a life of 0.25 and an offset of 0.125, f is 0.5, an even mix.
        // Once life is down to the offset, f stays 0 and only the fade colour shows until death.
        const float f = v > 0.0f ? v / fadeLength : 0.0f;
        // Mixes from the particle's stored birth colour, which is not changed, so the fade does
        // not build on its own earlier results.
        SetSlotColour(index, Sum(Scaled(fadeColour, 1.0f - f), Scaled(particle.colour, f)));
    }
    return false;
}

void ParticleSystem::SetSlotColour(int index, const Colour& colour)
{
    const unsigned char bytes[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    // All four corners get the same colour, so the square is tinted evenly. The buffer has to be
    // locked.
    for (int vertex = index * VERTICES_PER_PARTICLE, end = vertex + VERTICES_PER_PARTICLE; vertex < end; ++vertex) {
        colourArray->SetElement(vertex, bytes);
    }
}

void ParticleSystem::Render()
{
    if (count == 0) {
        return;
    }
    if (texture && texture->IsLoaded()) {
        texture->Bind(nullptr);
    } else {
        // Without the picture the particles are still drawn, as plain coloured squares.
        glDisable(GL_TEXTURE_2D);
    }
    // What the frame drew before usually leaves this on; the particles must not depend on it.
    glEnable(GL_BLEND);
    // Weights by alpha, so particles faded to alpha 0 vanish. The blend state is left set for
    // whatever is drawn next.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    KIV::Render::SetVertexArrayBindings(BINDINGS);
    positionArray->Bind();
    colourArray->Bind();
    texCoordArray->Bind();

    // The live particles run from first to the ring's end and on from its start: the older
    // part is drawn first.
    const int wrap = std::max(0, first + count - capacity);
    // With capacity 4, first 3 and count 2, wrap is 1: this call draws slot 3 from vertex 12, and
    // the next one draws slot 0.
    glDrawArrays(GL_QUADS, first * VERTICES_PER_PARTICLE, (count - wrap) * VERTICES_PER_PARTICLE);
    if (wrap > 0) {
        glDrawArrays(GL_QUADS, 0, wrap * VERTICES_PER_PARTICLE);
    }
}
