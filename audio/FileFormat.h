// The sound file formats, each recognised by its first bytes: RIFF WAV ("RIFF"), read whole
// into one buffer, and Ogg Vorbis ("OggS"), opened for streaming through libvorbisfile.
// Only 8- and 16-bit PCM WAV files of one or two channels (the plain format or the extensible
// one with the PCM sub-format) and Ogg Vorbis files of one or two channels are played;
// anything else fails its load with a line logged on "sound".
#pragma once

#include "audio/Export.h"

namespace KIV::Core
{
class Stream;
}

namespace KIV::Audio
{

class Sound;

class KIV_AUDIO_API FileFormat
{
public:
    FileFormat(const unsigned char* header, int headerLength) : header(header), headerLength(headerLength) {}
    virtual ~FileFormat() = default;

    // Fills the sound from the stream, positioned at its start; false, after logging why, when
    // the data cannot be played.
    virtual bool LoadSound(Sound* sound, KIV::Core::Stream* stream) = 0;

    const unsigned char* GetHeader() const { return header; }
    int GetHeaderLength() const { return headerLength; }

private:
    const unsigned char* header = nullptr;
    int headerLength = 0;
};

class KIV_AUDIO_API FileFormatWAV : public FileFormat
{
public:
    FileFormatWAV();
    // A file with no format chunk plays as mono 16-bit at 22050 Hz, and one without a data
    // chunk loads as an empty sound; both succeed.
    bool LoadSound(Sound* sound, KIV::Core::Stream* stream) override;
};

class KIV_AUDIO_API FileFormatOGG : public FileFormat
{
public:
    FileFormatOGG();
    // Keeps a reference on the stream: the sound decodes from it while it plays.
    bool LoadSound(Sound* sound, KIV::Core::Stream* stream) override;
};

}
