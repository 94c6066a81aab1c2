// A Mersenne Twister (MT19937) generator: 624 words of state, one tempered word per draw,
// the state regenerated every 624 draws. The system's own code draws from the core's
// generator; this one is offered for callers that need a long period or a reproducible
// stream of their own. A generator belongs to one thread at a time.
#pragma once

#include "extension/Export.h"

#include <cstdint>

namespace KIV::Extension
{

class KIV_EXTENSION_API PseudoRandomGenerator
{
public:
    explicit PseudoRandomGenerator(unsigned seed);

    void Seed(unsigned seed);
    unsigned GenerateInteger(unsigned max);  // a word modulo max; 4294967295 gives it unreduced, 0 gives 0
    float GenerateFloat(float max);          // in [0, max) for a finite max > 0

private:
    void GenerateState();
    static uint32_t Twiddle(uint32_t u, uint32_t v);
    uint32_t Draw();

    static const int n = 624;
    static const int m = 397;

    uint32_t state[n] = {};
    int index = 0;
};

} // namespace KIV::Extension
