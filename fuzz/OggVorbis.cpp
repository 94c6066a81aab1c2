// Ogg Vorbis sounds as the game's music reaches the audio library: the file opened for
// streaming by the Ogg format, then decoded fill after fill into an OpenAL buffer, as the
// refill thread does while it plays (here on the calling thread, over the null output).
#include "fuzz/AudioHost.h"

#include "audio/FileFormat.h"
#include "audio/PlaybackStreamOGG.h"
#include "audio/Sound.h"

#include <AL/al.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::StartAudio();
    static KIV::Audio::FileFormatOGG ogg;
    static ALuint buffer = [] {
        ALuint name = 0;
        alGenBuffers(1, &name);
        return name;
    }();
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory(data, static_cast<unsigned>(size));
    KIV::Audio::Sound* sound = new KIV::Audio::Sound();
    if (ogg.LoadSound(sound, stream)) {
        auto* playback = dynamic_cast<KIV::Audio::PlaybackStreamOGG*>(sound->GetPlaybackInterface());
        FUZZ_CHECK(playback != nullptr);
        for (int fill = 0; fill < 16 && playback->Stream(buffer, sound); ++fill) {
        }
    }
    sound->RemoveReference();
    stream->RemoveReference();
    return 0;
}
