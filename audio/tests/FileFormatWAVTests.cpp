// WAV sounds from files that sox and libsndfile write, some of them altered the way broken or
// unusual files are: the formats played, the chunk walk, and every malformed or unplayable
// file refused with a line.
#include "audio/FileFormat.h"

#include "audio/PlaybackInterface.h"
#include "audio/Sound.h"
#include "audio/tests/AudioTestSupport.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;
using KIV::Core::Log;
using KIV::Core::Testing::LogCapture;

// Starts audio on 4 channels and 4 requests for each test and holds the helpers that make a WAV
// file, look into its chunks and read back what OpenAL received for it.
class FileFormatWAVTest : public StartedAudioTest<4, 4>
{
protected:

    // 441 frames of a sine made by sox: the input's rate and channels, "-n", the output's encoding.
    std::string Made(const std::string& name, const std::string& format)
    {
        // The format goes in front of OUT, so "-r 44100 -c 1 -n -b 16" becomes "sox -q -r 44100 -c
        // 1 -n -b 16 'file' synth 441s ...": options before "-n" describe the input, those after
        // it the output. The "s" counts samples, not seconds.
        return folder.Sox(name, format + " OUT synth 441s sine 440 vol 0.5");
    }

    // What OpenAL says about a sound's buffer. The -1 values stay when the sound does not have
    // exactly one buffer, which keeps "no buffer" apart from an empty buffer of size 0.
    struct Uploaded
    {
        int frequency = -1;
        int bits = -1;
        int channels = -1;
        int size = -1;
    };

    static Uploaded BufferOf(const Sound* sound)
    {
        Uploaded result;
        if (sound->GetNumBuffer() == 1) {
            const unsigned int buffer = sound->GetBuffer()[0];
            // The values must stand in the order of the fields, as they are assigned by position.
            result = {BufferInt(buffer, AL_FREQUENCY), BufferInt(buffer, AL_BITS), BufferInt(buffer, AL_CHANNELS),
                BufferInt(buffer, AL_SIZE)};
        }
        return result;
    }

    // The byte offset of a chunk of a RIFF file, or 0.
    static std::size_t FindChunk(const std::vector<unsigned char>& bytes, const char* id)
    {
        // The chunks begin after the 12 bytes of "RIFF", the size and "WAVE". No chunk can thus be
        // at offset 0, which leaves 0 free to mean not found.
        std::size_t at = 12;
        while (at + 8 <= bytes.size()) {
            // Sizes are little-endian. The top byte is made unsigned before the shift, since a
            // byte of 128 or more shifted by 24 does not fit a signed int.
            const unsigned int size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | unsigned(bytes[at + 7]) << 24;
            if (std::memcmp(&bytes[at], id, 4) == 0) {
                return at;
            }
            // A chunk of odd size is followed by a pad byte that its size leaves out: size 17
            // advances by 8 + 17 + 1 = 26.
            at += 8 + size + (size & 1);
        }
        return 0;
    }
};

TEST_F(FileFormatWAVTest, UsageExample)
{
    Sound* sound = Request(Made("tone.wav", "-r 44100 -c 1 -n -b 16"));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->IsLoaded());
    EXPECT_EQ(sound->GetFormat(), AL_FORMAT_MONO16);
    EXPECT_EQ(sound->GetFrequency(), 44100u);
    EXPECT_FALSE(sound->GetPlaybackInterface()->IsStream());
    const Uploaded buffer = BufferOf(sound);
    EXPECT_EQ(buffer.frequency, 44100);
    EXPECT_EQ(buffer.bits, 16);
    EXPECT_EQ(buffer.channels, 1);
    // 441 frames of one channel at 2 bytes a sample: 441 * 1 * 2 = 882.
    EXPECT_EQ(buffer.size, 882);
    sound->RemoveReference();
}

TEST_F(FileFormatWAVTest, FormatsPlayed)
{
    struct Case
    {
        const char* format;
        int alFormat;
        unsigned int frequency;
        int bits;
        int channels;
        int size;
    };
    // The sizes are 441 frames times channels times bytes per sample: 441 * 2 * 2 = 1764 for
    // 16-bit stereo. The 8-bit mono case is odd, 441, so its file needs a pad byte, which must not
    // reach the buffer.
    const Case cases[] = {
        {"-r 44100 -c 1 -n -b 16", AL_FORMAT_MONO16, 44100, 16, 1, 882},
        {"-r 11025 -c 2 -n -b 8", AL_FORMAT_STEREO8, 11025, 8, 2, 882},
        {"-r 22050 -c 1 -n -b 8", AL_FORMAT_MONO8, 22050, 8, 1, 441},
        {"-r 48000 -c 2 -n -b 16", AL_FORMAT_STEREO16, 48000, 16, 2, 1764},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Sound* sound = Request(Made("tone" + std::to_string(index++) + ".wav", c.format));
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsLoaded());
        EXPECT_EQ(sound->GetFormat(), c.alFormat);
        EXPECT_EQ(sound->GetFrequency(), c.frequency);
        const Uploaded buffer = BufferOf(sound);
        EXPECT_EQ(buffer.frequency, int(c.frequency));
        EXPECT_EQ(buffer.bits, c.bits);
        EXPECT_EQ(buffer.channels, c.channels);
        EXPECT_EQ(buffer.size, c.size);
        sound->RemoveReference();
    }
}

// libsndfile writes the extensible form (format tag 0xFFFE, the PCM sub-format) for ".wavex":
// the same samples as sox's plain file, and they load the same way.
TEST_F(FileFormatWAVTest, ExtensiblePCMLoadsAsPlainPCM)
{
    struct Case
    {
        const char* format;
        const char* encoding;
    };
    const Case cases[] = {
        {"-r 44100 -c 1 -n -b 16", "-pcm16"},
        {"-r 48000 -c 2 -n -b 16", "-pcm16"},
        {"-r 22050 -c 1 -n -b 8", "-pcmu8"},
        {"-r 11025 -c 2 -n -b 8", "-pcmu8"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string name = "tone" + std::to_string(index++);
        const std::string plain = Made(name + ".wav", c.format);
        const std::string extensible = folder.SndfileConvert(name + ".wavex", c.encoding, plain);
        const std::vector<unsigned char> plainBytes = ReadBytes(plain);
        const std::vector<unsigned char> extensibleBytes = ReadBytes(extensible);
        const std::size_t fmt = FindChunk(extensibleBytes, "fmt ");
        ASSERT_GT(fmt, 0u);
        // Checks that the converter really wrote the extensible tag; otherwise the test would
        // compare a plain file with another plain one and prove nothing.
        EXPECT_EQ(extensibleBytes[fmt + 8] | extensibleBytes[fmt + 9] << 8, 0xFFFE);
        const std::size_t plainData = FindChunk(plainBytes, "data");
        const std::size_t extensibleData = FindChunk(extensibleBytes, "data");
        ASSERT_GT(plainData, 0u);
        ASSERT_GT(extensibleData, 0u);
        // Compares from the data chunk's header to the end of both files, lengths included. With
        // equal samples, a difference after loading can only come from how the format chunk is
        // read.
        EXPECT_TRUE(std::equal(plainBytes.begin() + std::ptrdiff_t(plainData), plainBytes.end(),
            extensibleBytes.begin() + std::ptrdiff_t(extensibleData), extensibleBytes.end()));

        LogCapture log;
        Sound* expected = Request(plain);
        Sound* sound = Request(extensible);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsLoaded());
        EXPECT_EQ(sound->GetFormat(), expected->GetFormat());
        EXPECT_EQ(sound->GetFrequency(), expected->GetFrequency());
        const Uploaded want = BufferOf(expected);
        const Uploaded got = BufferOf(sound);
        // Both sides would also agree at -1 if neither sound had a buffer, so the expected one
        // must hold data first.
        EXPECT_GT(want.size, 0);
        EXPECT_EQ(got.frequency, want.frequency);
        EXPECT_EQ(got.bits, want.bits);
        EXPECT_EQ(got.channels, want.channels);
        EXPECT_EQ(got.size, want.size);
        // The message is evaluated only when the check fails, that is when there is a first line
        // to show.
        EXPECT_TRUE(log.lines.empty()) << log.lines[0].text;
        expected->RemoveReference();
        sound->RemoveReference();
    }
}

TEST_F(FileFormatWAVTest, ChunkLayouts)
{
    const std::vector<unsigned char> original = ReadBytes(Made("tone.wav", "-r 32000 -c 1 -n -b 16"));
    const std::size_t fmt = FindChunk(original, "fmt ");
    const std::size_t data = FindChunk(original, "data");
    // The slices below use these offsets as fixed numbers: the header takes 12 bytes and the
    // format chunk 8 + 16, which puts the data chunk at 36. Another layout from sox must stop the
    // test here.
    ASSERT_EQ(fmt, 12u);
    ASSERT_EQ(data, 36u);
    const std::vector<unsigned char> header(original.begin(), original.begin() + 12);
    const std::vector<unsigned char> fmtChunk(original.begin() + 12, original.begin() + 36);
    const std::vector<unsigned char> dataChunk(original.begin() + 36, original.end());

    // Joins the chunks in the given order behind the original RIFF header, so each case differs
    // from the good file in its layout alone.
    auto riff = [&](std::vector<std::vector<unsigned char>> chunks) {
        std::vector<unsigned char> bytes = header;
        for (const auto& chunk : chunks) {
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
        // The RIFF size leaves out the 8 bytes of "RIFF" and the size itself. For the 926 bytes of
        // the plain layout it is 918.
        PutLE32(bytes, 4, unsigned(bytes.size() - 8));
        return bytes;
    };
    // "fmt " of 17 bytes, one more than its fields, then the pad byte.
    std::vector<unsigned char> oddFmt = fmtChunk;
    // A chunk's size is at its offset 4. With 17 the byte 0xAB belongs to the chunk and 0x00 is
    // the pad; a walk that forgot the pad would look for the data chunk one byte too early.
    PutLE32(oddFmt, 4, 17);
    oddFmt.push_back(0xAB);
    oddFmt.push_back(0x00);
    const std::vector<unsigned char> extra = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // A sampler chunk asking for a loop: read past, not applied.
    std::vector<unsigned char> sampler(8 + 36, 0);
    std::memcpy(sampler.data(), "smpl", 4);
    PutLE32(sampler, 4, 36);
    // Offset 28 of a sampler chunk's body is its number of loops; the 8 skips the chunk's own
    // header.
    PutLE32(sampler, 8 + 28, 1);

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        int size;
        unsigned int frequency;
    };
    // Without a usable data chunk the sound still loads, with an empty buffer: hence size 0 and
    // not the -1 of BufferOf. Data found before the format is passed over, while the format after
    // it still sets the rate to 32000. With no format chunk, the rate is 22050 and the samples are
    // taken as 16-bit mono.
    const Case cases[] = {
        {"odd-sized fmt chunk", riff({oddFmt, dataChunk}), 882, 32000},
        {"a chunk between fmt and data", riff({fmtChunk, extra, dataChunk}), 882, 32000},
        {"a sampler chunk", riff({fmtChunk, sampler, dataChunk}), 882, 32000},
        {"data before fmt is skipped", riff({dataChunk, fmtChunk}), 0, 32000},
        {"no fmt chunk: the defaults", riff({extra, dataChunk}), 0, 22050},
        {"no data chunk", riff({fmtChunk}), 0, 32000},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sound* sound = Request(folder.Write("layout" + std::to_string(index++) + ".wav", c.bytes));
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsLoaded());
        EXPECT_EQ(sound->GetFrequency(), c.frequency);
        EXPECT_EQ(sound->GetFormat(), AL_FORMAT_MONO16);
        EXPECT_EQ(BufferOf(sound).size, c.size);
        // Matters for the sampler case, whose chunk asks for a loop.
        EXPECT_FALSE(sound->GetLooping());
        sound->RemoveReference();
    }
}

TEST_F(FileFormatWAVTest, SizesBeyondTheFileAreCutToWhatIsThere)
{
    const std::vector<unsigned char> original = ReadBytes(Made("tone.wav", "-r 44100 -c 2 -n -b 16"));
    // 44 bytes of headers and 441 stereo frames of 4 bytes. The offsets patched below, 4 for the
    // RIFF size and 40 for the data size, rely on this layout.
    ASSERT_EQ(original.size(), 44u + 1764u);

    // The file keeps its first "keep" bytes and then gets the two sizes written in, so what the
    // headers claim and what is there can differ. "size" is what OpenAL should receive.
    struct Case
    {
        const char* name;
        unsigned int riffSize;
        unsigned int dataSize;
        std::size_t keep;
        int size;
    };
    // The cut by 3 bytes leaves 1764 - 3 = 1761 bytes of samples, which is 440 whole frames of 4
    // bytes and one byte over, so 1760 are expected.
    const Case cases[] = {
        // A writer that streams leaves its sizes at the largest value.
        {"unknown sizes", 0xFFFFFFFFu, 0xFFFFFFFFu, original.size(), 1764},
        // Near 2^32 the size once wrapped to a small allocation.
        {"data size near 2^32", unsigned(original.size() - 8), 0xFFFFFFF0u, original.size(), 1764},
        // Cut inside a frame: only whole frames reach OpenAL.
        {"truncated inside a frame", unsigned(original.size() - 8), 1764, original.size() - 3, 1760},
        {"truncated inside the data header", unsigned(original.size() - 8), 1764, 40, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes(original.begin(), original.begin() + std::ptrdiff_t(c.keep));
        PutLE32(bytes, 4, c.riffSize);
        // The 40-byte case ends right after the letters "data", before their size, so there is no
        // field to write and the patch would run past the vector.
        if (bytes.size() >= 44) {
            PutLE32(bytes, 40, c.dataSize);
        }
        Sound* sound = Request(folder.Write("cut" + std::to_string(index++) + ".wav", bytes));
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsLoaded());
        EXPECT_EQ(BufferOf(sound).size, c.size);
        sound->RemoveReference();
    }
}

TEST_F(FileFormatWAVTest, UnsupportedFilesFailWithALine)
{
    // mono.wav must be made before the rest: the sndfile-convert calls below read it from the
    // folder by name.
    const std::vector<unsigned char> mono = ReadBytes(Made("mono.wav", "-r 44100 -c 1 -n -b 16"));
    std::vector<unsigned char> shortFmt = mono;
    // Offset 16 is the format chunk's size (12 + 4). It now says 14, less than the 16 bytes the
    // PCM fields need.
    PutLE32(shortFmt, 16, 14);
    std::vector<unsigned char> noRate = mono;
    // Offset 24 is the sample rate: 12 of RIFF header, 8 of chunk header, then the 2-byte tag and
    // 2-byte channel count.
    PutLE32(noRate, 24, 0);
    // 28 bytes end halfway through the fields: the chunk still claims 16 bytes and 8 are there.
    // The RIFF size is made to match, 28 - 8 = 20, so the format chunk alone is at fault.
    std::vector<unsigned char> fmtAtTheEnd(mono.begin(), mono.begin() + 28);
    PutLE32(fmtAtTheEnd, 4, 20);
    // The extensible form with a sub-format of no registered tag, and with its extension cut
    // off (the chunk is 18 bytes, its extension's size 0).
    const std::vector<unsigned char> extensible = ReadBytes(folder.SndfileConvert("x.wavex", "-pcm16", folder.File("mono.wav")));
    // 12 bytes of RIFF header and a format chunk of 8 + 40, the least that the edits below reach
    // into.
    ASSERT_GE(extensible.size(), 12u + 48u);
    std::vector<unsigned char> unknownGUID = extensible;
    // The sub-format identifier starts at offset 24 of the chunk's body and is 16 bytes long.
    // Changing its last byte leaves the PCM tag in its first two bytes intact, so a loader that
    // reads just the tag would wrongly accept the file.
    unknownGUID[12 + 8 + 24 + 15] ^= 0xFF;
    std::vector<unsigned char> noExtension = extensible;
    PutLE32(noExtension, 16, 18);
    noExtension[12 + 8 + 16] = 0;
    noExtension[12 + 8 + 17] = 0;
    // Takes out bytes 18 to 39 of the body, the 22 bytes of the extension, so that the next chunk
    // follows directly on the shortened one.
    noExtension.erase(noExtension.begin() + 12 + 8 + 18, noExtension.begin() + 12 + 8 + 40);
    PutLE32(noExtension, 4, unsigned(noExtension.size() - 8));

    struct Case
    {
        const char* name;
        std::string file;
        const char* line;
    };
    // "-t wavpcm" makes sox write the plain format tag where it would otherwise choose the
    // extensible form. The sample size and channel limits are so tried through both forms, the
    // last two cases covering the extensible one.
    const Case cases[] = {
        {"24-bit", Made("p24.wav", "-r 44100 -c 1 -n -b 24 -t wavpcm"), "24-bit samples are not supported (8 or 16)."},
        {"32-bit", Made("p32.wav", "-r 44100 -c 1 -n -b 32 -t wavpcm"), "32-bit samples are not supported (8 or 16)."},
        {"three channels", Made("c3.wav", "-r 44100 -c 3 -n -b 16 -t wavpcm"),
            "3 channels are not supported (one or two)."},
        {"six channels", Made("c6.wav", "-r 44100 -c 6 -n -b 16 -t wavpcm"), "6 channels are not supported (one or two)."},
        {"fmt chunk shorter than its fields", folder.Write("short-fmt.wav", shortFmt), "the format chunk is too short."},
        {"fmt chunk cut by the end of the file", folder.Write("cut-fmt.wav", fmtAtTheEnd), "the format chunk is too short."},
        {"sample rate 0", folder.Write("no-rate.wav", noRate), "the sample rate 0 is not usable."},
        {"six bytes", folder.Write("six.wav", {'R', 'I', 'F', 'F', 4, 0}), "6 bytes are too few for a RIFF header."},
        // Encodings other than PCM, as sox writes them, and in the extensible form as
        // libsndfile writes it.
        {"float", Made("float.wav", "-r 8000 -c 1 -n -e floating-point -b 32"), "format tag 3 is not supported (PCM only)."},
        {"mu-law", Made("ulaw.wav", "-r 8000 -c 1 -n -e mu-law"), "format tag 7 is not supported (PCM only)."},
        {"IMA ADPCM", Made("ima.wav", "-r 8000 -c 1 -n -e ima-adpcm"), "format tag 17 is not supported (PCM only)."},
        {"Microsoft ADPCM", Made("ms.wav", "-r 8000 -c 2 -n -e ms-adpcm"), "format tag 2 is not supported (PCM only)."},
        {"extensible float", folder.SndfileConvert("float.wavex", "-float32", folder.File("mono.wav")),
            "extensible sub-format 3 is not supported (PCM only)."},
        {"extensible mu-law", folder.SndfileConvert("ulaw.wavex", "-ulaw", folder.File("mono.wav")),
            "extensible sub-format 7 is not supported (PCM only)."},
        {"extensible sub-format unknown", folder.Write("guid.wav", unknownGUID),
            "an unknown extensible sub-format is not supported (PCM only)."},
        {"extensible without its extension", folder.Write("no-extension.wav", noExtension),
            "the extensible format chunk is too short."},
        // sox writes 24-bit PCM in the extensible form.
        {"extensible 24-bit", Made("x24.wav", "-r 44100 -c 1 -n -b 24"), "24-bit samples are not supported (8 or 16)."},
        {"extensible three channels", Made("x3.wav", "-r 44100 -c 3 -n -b 16"), "3 channels are not supported (one or two)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that the count of exactly one line below belongs to this
        // file alone.
        LogCapture log;
        Sound* sound = Request(c.file);
        ASSERT_NE(sound, nullptr);
        EXPECT_FALSE(sound->IsLoaded());
        EXPECT_EQ(sound->GetPlaybackInterface(), nullptr);
        // Audio has free requests and channels here, so the null comes from the sound that failed
        // to load.
        EXPECT_EQ(sound->GenerateChannelRequest(), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].channel, "sound");
        EXPECT_EQ(log.lines[0].type, Log::Error);
        EXPECT_EQ(log.lines[0].text, "WAV file " + c.file + ": " + c.line + "\n");
        sound->RemoveReference();
    }
}

}
