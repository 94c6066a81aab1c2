// WAV sounds as the resource manager loads them: the bytes of a file read whole by the WAV
// format into a sound, over OpenAL Soft's null output.
#include "fuzz/AudioHost.h"

#include "audio/FileFormat.h"
#include "audio/Sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::StartAudio();
    static KIV::Audio::FileFormatWAV wav;
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory(data, static_cast<unsigned>(size));
    KIV::Audio::Sound* sound = new KIV::Audio::Sound();
    wav.LoadSound(sound, stream);
    sound->RemoveReference();
    stream->RemoveReference();
    return 0;
}
