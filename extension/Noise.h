// Seeded value noise in one, two or three dimensions. Integer lattice points get a value in
// [-1, 1] from an integer hash, each lattice value is smoothed with its neighbours, values
// between lattice points are blended with a cosine weight, and octaves of doubling frequency
// and falling weight are summed.
//
// Nothing is tabulated or cached: the result depends only on the four parameters, the seed
// and the coordinates, so the object stays a small copyable value and may be read from
// several threads at once.
//
// Cells are found by truncation toward zero and the fraction keeps its sign, so noise is
// even on (-1, 1) and jumps at -1, -2, ...; callers that need continuity use coordinates >= 0.
// Beyond the int range (and at infinity) cells saturate and the noise is constant; NaN
// coordinates are read as 0. With finite parameters every result is finite.
#pragma once

#include "extension/Export.h"

namespace KIV::Extension
{

class KIV_EXTENSION_API Noise
{
public:
    Noise(int num_octaves = 3, float amplitude = 1.0f, float frequency = 4.0f, float persistence = 2.0f);
    virtual ~Noise() = default;

    Noise(const Noise& other) = default;
    Noise& operator=(const Noise& other) = default;

    int GetNumOctaves() const { return num_octaves; }
    void SetNumOctaves(int value) { num_octaves = value; }
    float GetAmplitude() const { return amplitude; }
    void SetAmplitude(float value) { amplitude = value; }
    float GetFrequency() const { return frequency; }
    void SetFrequency(float value) { frequency = value; }
    float GetPersistence() const { return persistence; }
    void SetPersistence(float value) { persistence = value; }

    // The octave sum; 0 when num_octaves is below 1.
    float GenerateNoise(int seed, float x) const;
    float GenerateNoise(int seed, float x, float y) const;
    float GenerateNoise(int seed, float x, float y, float z) const;

private:
    float GenerateOctave(int seed, float x) const;
    float GenerateOctave(int seed, float x, float y) const;
    float GenerateOctave(int seed, float x, float y, float z) const;
    float SmoothRandom(int seed, int x) const;
    float SmoothRandom(int seed, int x, int y) const;
    float SmoothRandom(int seed, int x, int y, int z) const;
    float Random(int seed, int x) const;
    float Random(int seed, int x, int y) const;
    float Random(int seed, int x, int y, int z) const;
    float Interpolate(float a, float b, float t) const;

    friend class NoiseProbe;  // lets the tests reach the lattice and smoothing stages
    friend class ExtensionLibraryInitialiser;  // describes the parameters for reflection

    int num_octaves = 3;
    float amplitude = 1.0f;
    float frequency = 4.0f;
    float persistence = 2.0f;
};

} // namespace KIV::Extension
