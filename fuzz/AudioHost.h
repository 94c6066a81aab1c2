// The audio library as the sound targets need it: started once per process over OpenAL
// Soft's null output (unless ALSOFT_DRIVERS names another) and shut down at exit, so that a
// leak check at exit sees only what an input left behind.
#pragma once

#include "fuzz/FuzzSupport.h"

#include "audio/Audio.h"

#include <cstdlib>

namespace KIV::Fuzz
{

inline void StartAudio()
{
    static const bool started = [] {
        setenv("ALSOFT_DRIVERS", "null", 0);
        std::atexit(KIV::Audio::Shutdown);
        return KIV::Audio::Startup(4, 4);
    }();
    FUZZ_CHECK(started);
    Initialise();
}

}
