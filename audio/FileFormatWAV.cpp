// RIFF WAV files: the chunk walk, with every size taken from the file checked against the
// bytes actually present, and the upload into one buffer.
#include "audio/FileFormat.h"

#include "audio/AudioInternal.h"
#include "audio/PlaybackBuffer.h"
#include "audio/Sound.h"

#include "core/Log.h"
#include "core/Stream.h"

#include <AL/al.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace KIV::Audio
{

using KIV::Core::Log;

namespace
{

const unsigned char WAV_HEADER[] = {'R', 'I', 'F', 'F'};

// The 31 zero bytes after the samples keep readers that look a little ahead in bounds.
const std::size_t PCM_PADDING = 31;

const unsigned int FORMAT_PCM = 1;
const unsigned int FORMAT_EXTENSIBLE = 0xFFFE;

// The extensible form names its encoding by a GUID whose first two bytes are the plain
// format tag; the other fourteen are the same for every registered tag.
const unsigned char SUBFORMAT_SUFFIX[14] = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

unsigned int ReadLE16(const unsigned char* bytes)
{
    return unsigned(bytes[0]) | unsigned(bytes[1]) << 8;
}

std::uint32_t ReadLE32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// The format chunk's encoding, of at least 16 bytes: true for PCM, plain or in the extensible
// form; otherwise false after logging what it is.
bool IsPCM(const unsigned char* data, std::size_t length, const char* name)
{
    unsigned int tag = ReadLE16(data);
    if (tag == FORMAT_EXTENSIBLE) {
        // After the plain fields: the extension's size, the valid bits, the channel mask and
        // the sub-format, 40 bytes in all.
        if (length < 40 || ReadLE16(data + 16) < 22) {
            Log::Message("sound", Log::Error, "WAV file %s: the extensible format chunk is too short.", name);
            return false;
        }
        const unsigned char* guid = data + 24;
        if (std::memcmp(guid + 2, SUBFORMAT_SUFFIX, sizeof(SUBFORMAT_SUFFIX)) != 0) {
            Log::Message("sound", Log::Error,
                "WAV file %s: an unknown extensible sub-format is not supported (PCM only).", name);
            return false;
        }
        tag = ReadLE16(guid);
        if (tag != FORMAT_PCM) {
            Log::Message("sound", Log::Error, "WAV file %s: extensible sub-format %u is not supported (PCM only).",
                name, tag);
            return false;
        }
    }
    if (tag != FORMAT_PCM) {
        Log::Message("sound", Log::Error, "WAV file %s: format tag %u is not supported (PCM only).", name, tag);
        return false;
    }
    return true;
}

struct WAVContents
{
    int format = AL_FORMAT_MONO16;
    unsigned int frequency = 22050;
    std::vector<unsigned char> pcm = std::vector<unsigned char>(PCM_PADDING, 0);
    std::size_t size = 0;  // bytes of samples at the front of pcm
};

bool ParseWAV(const unsigned char* bytes, std::size_t length, const char* name, WAVContents& out)
{
    if (length < 12) {
        Log::Message("sound", Log::Error, "WAV file %s: %zu bytes are too few for a RIFF header.", name, length);
        return false;
    }
    const std::uint32_t riffSize = ReadLE32(bytes + 4);
    std::int64_t remaining = std::int64_t(riffSize) + (riffSize & 1) - 4;  // the form type is read
    std::size_t position = 12;
    bool havePCM = false;
    unsigned int frameSize = 2;

    while (remaining > 0 && length - position >= 8) {
        const unsigned char* id = bytes + position;
        const std::uint32_t chunkSize = ReadLE32(bytes + position + 4);
        position += 8;
        const std::size_t available = length - position;
        const unsigned char* data = bytes + position;

        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (chunkSize < 16 || available < 16) {
                Log::Message("sound", Log::Error, "WAV file %s: the format chunk is too short.", name);
                return false;
            }
            if (!IsPCM(data, std::min<std::size_t>(chunkSize, available), name)) {
                return false;
            }
            const unsigned int channels = ReadLE16(data + 2);
            const std::uint32_t rate = ReadLE32(data + 4);
            const unsigned int bits = ReadLE16(data + 14);
            if (channels != 1 && channels != 2) {
                Log::Message("sound", Log::Error, "WAV file %s: %u channels are not supported (one or two).",
                    name, channels);
                return false;
            }
            if (bits != 8 && bits != 16) {
                Log::Message("sound", Log::Error, "WAV file %s: %u-bit samples are not supported (8 or 16).",
                    name, bits);
                return false;
            }
            if (rate == 0 || rate > 0x7FFFFFFF) {
                Log::Message("sound", Log::Error, "WAV file %s: the sample rate %u is not usable.", name,
                    unsigned(rate));
                return false;
            }
            if (channels == 1) {
                out.format = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
            } else {
                out.format = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
            }
            out.frequency = rate;
            frameSize = channels * bits / 8;
            havePCM = true;
        } else if (std::memcmp(id, "data", 4) == 0 && havePCM) {
            std::size_t size = chunkSize;
            if (size > available) {
                // Writers that stream leave the size unknown: play what is there.
                Log::Message("sound", Log::Warning, "WAV file %s: the data chunk claims %u bytes; %zu are present.",
                    name, unsigned(chunkSize), available);
                size = available;
            }
            if (size > std::size_t(0x7FFFFFFF) - PCM_PADDING) {
                Log::Message("sound", Log::Error, "WAV file %s: %zu bytes of samples are too many.", name, size);
                return false;
            }
            // A truncated file ends inside a frame: OpenAL takes whole frames only.
            size -= size % frameSize;
            out.pcm.assign(size + PCM_PADDING, 0);
            std::memcpy(out.pcm.data(), data, size);
            out.size = size;
        }

        const std::uint64_t advance = std::uint64_t(chunkSize) + (chunkSize & 1);
        position = advance >= available ? length : position + std::size_t(advance);
        remaining -= std::int64_t(8 + advance);
    }
    return true;
}

}

FileFormatWAV::FileFormatWAV() : FileFormat(WAV_HEADER, 4)
{
}

bool FileFormatWAV::LoadSound(Sound* sound, KIV::Core::Stream* stream)
{
    const char* name = stream->GetSourceURL().GetURL().CString();
    const unsigned int length = stream->Length();
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[length ? length : 1]);
    if (!bytes) {
        Log::Message("sound", Log::Error, "WAV file %s: no memory for its %u bytes.", name, length);
        return false;
    }
    const unsigned int read = stream->Read(bytes.get(), length);

    WAVContents contents;
    try {
        if (!ParseWAV(bytes.get(), read, name, contents)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        Log::Message("sound", Log::Error, "WAV file %s: no memory for its samples.", name);
        return false;
    }
    bytes.reset();

    sound->GenerateBuffer(1);
    if (IsStarted() && sound->GetBuffer()[0] != 0) {
        alGetError();
        alBufferData(sound->GetBuffer()[0], contents.format, contents.pcm.data(), ALsizei(contents.size),
            ALsizei(contents.frequency));
        if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
            Log::Message("sound", Log::Error, "WAV file %s: OpenAL refused its samples (error 0x%x).", name,
                unsigned(error));
            return false;
        }
    }
    sound->SetFormat(contents.format);
    sound->SetFrequency(contents.frequency);
    sound->SetPlaybackInterface(new PlaybackBuffer());
    return true;
}

}
