// Decoding Ogg Vorbis into the stream's buffers.
#include "audio/PlaybackStreamOGG.h"

#include "audio/Sound.h"

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

namespace KIV::Audio
{

// Decodes into one block of FILL_SIZE bytes, then copies it into an OpenAL buffer. The base class
// rewinds and fills the first buffers in Init, after which its refill thread calls Stream.
PlaybackStreamOGG::PlaybackStreamOGG(KIV::Core::Stream* data, OggVorbis_File* decoder, int channels, long rate)
    : PlaybackStream(data), decoder(decoder), channels(channels), rate(rate), block(FILL_SIZE)
{
}

PlaybackStreamOGG::~PlaybackStreamOGG()
{
    // The thread uses the decoder and the block, so waiting in the base destructor would be too
    // late.
    StopRefillThread();
    if (decoder) {
        ov_clear(decoder);
        delete decoder;
    }
}

bool PlaybackStreamOGG::Stream(unsigned int buffer, Sound* sound)
{
    int filled = 0;
    bool rewound = false;
    while (filled < FILL_SIZE) {
        int section = 0;
        // One call may return less than asked: after 4096 bytes, the next asks for 131072 - 4096 =
        // 126976.
        long count = ov_read(decoder, block.data() + filled, FILL_SIZE - filled, 0, 2, 1, &section);
        if (count > 0) {
            const vorbis_info* info = ov_info(decoder, section);
            if (!info || info->channels != channels || info->rate != rate) {
                count = 0;
            }
        }
        if (count > 0) {
            filled += int(count);
            rewound = false;
            continue;
        }
        // The end of the data, or data that cannot be decoded.
        if (!sound->GetLooping() || rewound || ov_pcm_seek(decoder, 0) != 0) {
            break;
        }
        // Decoded bytes clear this. A second rewind without any ends the loop, so looping data
        // that yields nothing cannot spin here.
        rewound = true;
    }
    if (filled == 0) {
        return false;
    }
    alBufferData(buffer, sound->GetFormat(), block.data(), filled, ALsizei(sound->GetFrequency()));
    return true;
}

bool PlaybackStreamOGG::Rewind()
{
    return ov_pcm_tell(decoder) == 0 || ov_pcm_seek(decoder, 0) == 0;
}

}
