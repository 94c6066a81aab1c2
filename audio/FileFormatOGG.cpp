// Ogg Vorbis files: libvorbisfile reads through the engine's stream, and the sound keeps
// both for streaming.
#include "audio/FileFormat.h"

#include "audio/PlaybackStreamOGG.h"
#include "audio/Sound.h"

#include "core/Log.h"
#include "core/Stream.h"

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstdint>
#include <cstdio>

namespace KIV::Audio
{

using KIV::Core::Log;

namespace
{

const unsigned char OGG_HEADER[] = {'O', 'g', 'g', 'S'};

// libvorbisfile asks for items of size 1, so the byte count returned here equals the item count it
// expects.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    if (size == 0 || count == 0) {
        return 0;
    }
    // Dividing first finds an overflow before the multiplication can wrap. Both clamps merely
    // shorten the read, which the caller must allow for anyway.
    size_t bytes = count > SIZE_MAX / size ? SIZE_MAX : size * count;
    if (bytes > UINT_MAX) {
        bytes = UINT_MAX;
    }
    return static_cast<KIV::Core::Stream*>(source)->Read(buffer, unsigned(bytes));
}

int SeekCallback(void* source, ogg_int64_t offset, int origin)
{
    // Streams count in 32 bits: the low half of the offset, with its sign.
    const long position = long(std::int32_t(std::uint32_t(std::uint64_t(offset) & 0xFFFFFFFFu)));
    // An offset of -8 has the low half 0xFFFFFFF8, which turns back into -8. A result of -1 while
    // opening makes libvorbisfile treat the stream as not seekable.
    return static_cast<KIV::Core::Stream*>(source)->Seek(position, origin) ? 0 : -1;
}

// ov_clear calls this, so clearing a decoder also closes its stream.
int CloseCallback(void* source)
{
    static_cast<KIV::Core::Stream*>(source)->Close();
    return 0;
}

// libvorbisfile seeks to the end and asks this for the file's length.
long TellCallback(void* source)
{
    return long(static_cast<KIV::Core::Stream*>(source)->Tell());
}

}

FileFormatOGG::FileFormatOGG() : FileFormat(OGG_HEADER, 4)
{
}

bool FileFormatOGG::LoadSound(Sound* sound, KIV::Core::Stream* stream)
{
    const char* name = stream->GetSourceURL().GetURL().CString();
    const ov_callbacks callbacks = {&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
    // On the heap, because the playback goes on decoding with it after this method returns.
    OggVorbis_File* decoder = new OggVorbis_File();
    if (const int result = ov_open_callbacks(stream, decoder, nullptr, 0, callbacks); result != 0) {
        // A failed open has freed what it made and leaves the stream open.
        delete decoder;
        Log::Message("sound", Log::Error, "Ogg Vorbis file %s: libvorbisfile cannot open it (error %d).", name,
            result);
        return false;
    }
    // -1 asks for the current logical stream. The result belongs to the decoder, so it is logged
    // below before ov_clear frees it.
    const vorbis_info* info = ov_info(decoder, -1);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0 || info->rate > INT_MAX) {
        Log::Message("sound", Log::Error, "Ogg Vorbis file %s: %d channels at %ld Hz are not supported.", name,
            info ? info->channels : 0, info ? info->rate : 0L);
        ov_clear(decoder);
        delete decoder;
        return false;
    }
    // Vorbis has no sample width of its own; declaring 16 bits here binds the playback to decode
    // to that width.
    sound->SetFormat(info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    sound->SetFrequency(unsigned(info->rate));
    // With two buffers, one can be refilled while the other plays.
    sound->GenerateBuffer(2);
    sound->SetPlaybackInterface(new PlaybackStreamOGG(stream, decoder, info->channels, info->rate));
    return true;
}

}
