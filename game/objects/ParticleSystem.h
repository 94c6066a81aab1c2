// A small emitter of textured, coloured square particles: the spacetruck's exhausts and plume
// and the house's chimney smoke. Particles are born at the emitter with a random jitter, a
// random mix of two colours and a velocity spread around the emitter's direction; they move in
// straight lines, grow from a birth to a death size, blend toward a fade colour near the end
// of their life and die after one fixed life, so they always die oldest first.
//
// They live in a ring of fixed capacity whose quads sit in one interleaved vertex buffer (a
// buffer object with GL, client memory without), allocated once by Initialise; a frame draws
// them with at most two calls. Main thread only.
//
//     ParticleSystem smoke;  smoke.Initialise(0.5f, 7.5f);  smoke.SetSizes(0.02f, 0.15f); ...
//     smoke.SetIntensity(1.0f);  every frame: smoke.Update(dt);  smoke.Render();
#pragma once

#include "core/Colour.h"
#include "core/Quaternion.h"
#include "core/Reference.h"
#include "core/Vector2.h"

#include <vector>

namespace KIV::Render
{
class Texture2DStatic;
class VertexArray;
}

class ParticleSystem
{
public:
    using Colour = KIV::Core::Colour<unsigned char, 255>;

    struct Particle
    {
        KIV::Core::Vector2<float> position = KIV::Core::Vector2<float>(0.0f, 0.0f);
        KIV::Core::Vector2<float> corner = KIV::Core::Vector2<float>(1.0f, 1.0f);  // corners: position ± corner × size
        KIV::Core::Vector2<float> velocity = KIV::Core::Vector2<float>(0.0f, 0.0f);  // units a second
        Colour colour;
        float life = 0.0f;        // 1 at birth, 0 at death
        float fadeOffset = 0.0f;  // 0 to 0.2: how much later than the others this one fades
    };

    ParticleSystem();
    ~ParticleSystem();  // releases the arrays (and with them the buffer) and the texture
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Sizes the ring to ceil(fullRate × life) particles and makes the vertex buffer; emission
    // starts at intensity 0 (nothing). Once, before any setter.
    void Initialise(float fullRate, float life);

    void SetPosition(const KIV::Core::Vector2<float>& position);
    void SetOrientation(const KIV::Core::Quaternion& orientation);  // emits along its +y
    void SetSpread(float spread);  // side of the square in which particles are born
    void SetSizes(float birth, float death);  // half-sides
    void SetAngleSpread(float angleSpread);   // radians, the whole width of the random turn
    // Birth colours are random mixes of a and b; the last 1 / divisor of a life fades to fade.
    void SetColours(const Colour& a, const Colour& b, const Colour& fade, float divisor);
    void SetSpeedRange(float slow, float fast);  // and the speed level 0
    void SetSpeed(float level);      // 0 slow to 1 fast, clamped
    void SetIntensity(float level);  // 0 no emission to 1 the full rate, clamped

    void Update(float dt);  // ages and moves the particles, then emits what the rate owes
    void Render();          // blending and the model-view matrix are the caller's

    // Read access, for the owner's checks and the tests
    int GetCapacity() const { return capacity; }
    int GetCount() const { return count; }
    int GetFirst() const { return first; }
    float GetRate() const { return rate; }
    float GetSpeed() const { return speed; }
    const KIV::Core::Vector2<float>& GetPosition() const { return position; }
    const KIV::Core::Vector2<float>& GetDirection() const { return direction; }
    const KIV::Core::Vector2<float>& GetVelocity() const { return velocity; }
    const Particle& GetParticle(int index) const { return particles[index]; }  // a ring slot
    KIV::Render::VertexArray* GetPositionArray() const { return positionArray.Get(); }
    KIV::Render::VertexArray* GetColourArray() const { return colourArray.Get(); }
    KIV::Render::VertexArray* GetTexCoordArray() const { return texCoordArray.Get(); }
    KIV::Render::Texture2DStatic* GetTexture() const { return texture.Get(); }

private:
    int Emit();  // a new particle at the end of the ring; its slot
    bool Advance(int index, float dt);  // true when the particle died
    void SetSlotColour(int index, const Colour& colour);

    KIV::Core::Vector2<float> position = KIV::Core::Vector2<float>(0.0f, 0.0f);
    float spread = 0.0f;
    KIV::Core::Vector2<float> direction = KIV::Core::Vector2<float>(0.0f, 1.0f);  // unit
    KIV::Core::Vector2<float> velocity = KIV::Core::Vector2<float>(0.0f, 0.0f);   // direction × speed
    float angleSpread = 0.0f;
    float birthSize = 0.0f;
    float deathSize = 0.0f;
    float idleRate = 0.0f;  // particles a second at intensity 0
    float fullRate = 0.0f;  // at intensity 1
    float rate = 0.0f;
    float accumulator = 0.0f;  // particles owed
    float slowSpeed = 0.0f;
    float fastSpeed = 0.0f;
    float speed = 0.0f;
    Colour colourA;
    Colour colourB;
    Colour fadeColour;
    float fadeLength = 0.0f;  // in units of life
    float decay = 0.0f;       // life lost a second
    std::vector<Particle> particles;  // the ring
    int first = 0;  // the oldest live particle
    int count = 0;
    int capacity = 0;
    KIV::Core::Reference<KIV::Render::VertexArray> positionArray;  // they hold the buffer
    KIV::Core::Reference<KIV::Render::VertexArray> colourArray;
    KIV::Core::Reference<KIV::Render::VertexArray> texCoordArray;
    KIV::Core::Reference<KIV::Render::Texture2DStatic> texture;  // null when it could not load
};
