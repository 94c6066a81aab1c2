// Streamed playback of an Ogg Vorbis sound: each fill decodes up to FILL_SIZE bytes of
// 16-bit signed little-endian samples with libvorbisfile, rewinding at the end of the data
// when the sound loops.
#pragma once

#include "audio/Export.h"
#include "audio/PlaybackStream.h"

#include <vector>

struct OggVorbis_File;

namespace KIV::Audio
{

class KIV_AUDIO_API PlaybackStreamOGG : public PlaybackStream
{
public:
    // Takes over the opened decoder, which reads from the stream, and adds a reference to
    // the stream. Data of another channel count or rate than these (a chained file whose
    // later part differs) is treated as the end of the data.
    PlaybackStreamOGG(KIV::Core::Stream* data, OggVorbis_File* decoder, int channels, long rate);
    // Waits for the refill thread, then clears the decoder, which closes the stream.
    ~PlaybackStreamOGG() override;

    bool Stream(unsigned int buffer, Sound* sound) override;

protected:
    bool Rewind() override;

private:
    OggVorbis_File* decoder = nullptr;
    int channels = 0;
    long rate = 0;
    std::vector<char> block;
};

}
