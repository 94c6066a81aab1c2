// The engine's maths library: one static class of functions over the plain value types of
// the core (vectors, the column-major matrix, quaternions, planes). Every function writes its
// result into an output argument and returns a reference to it, so calls chain; none
// allocates. Outputs may be one of the inputs. Angles are radians; all work is single precision.
//
// The one pseudo-random generator of the system lives here: a 15-bit linear congruential
// generator (0 to 32767), seeded with the time when the core loads. Nothing calls std::rand.
#pragma once

#include "core/Export.h"

namespace KIV::Core
{

class KIV_CORE_API Math
{
public:
    // Scalars
    static float SquareRoot(float x);
    static float AbsoluteValue(float x);
    static float ACos(float x);
    static float ASin(float x);
    static float ATan2(float y, float x);
    static float Cos(float x);
    static float Sin(float x);
    static float Tan(float x);
    static float ApproximateATan2(float y, float x);  // the same as ATan2
    static float ApproximateCos(float x);
    static float ApproximateSin(float x);
    static float ApproximateTan(float x);
    static float ToDegrees(float radians);
    static float ToRadians(float degrees);
    static int ToInt(float x);           // truncation toward zero; NaN gives 0, beyond int saturates
    static int Round(float x);           // halves away from zero
    static int ToPOT(int x);             // next power of two (0 stays 0; bit 31 set gives 0x80000000)
    static int HexToDecimal(char digit); // -1 for anything but 0-9, a-f, A-F
    static bool IsZero(float x);         // |x| < 0.0001
    static bool AreEqual(float a, float b);

    // Random numbers, all from the one 15-bit generator
    static constexpr int RANDOM_MAX = 32767;
    static int Rand();                   // 0 to 32767, the runtime-style rand of the system
    static void SeedRandom(unsigned int seed);
    static float Random(float x);        // 0 to x inclusive
    static int RandomInteger(int n);     // 0 to n - 1; 0 when n <= 0
    static bool RandomBool();            // true when the draw is even

private:
    friend class CoreLibraryInitialiser;

    Math() = delete;
    static void OnLibraryStartup();  // seeds the generator with the time in whole seconds
};

}
