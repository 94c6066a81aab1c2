// Renders the game's music loop, "bits and plankton", and encodes it as Ogg Vorbis.
// Runs at build time: MusicSynth <output.ogg> [<output.wav>]
//
// 16 bars at 100 beats a minute (38.4 s), A minor, the progression Am F C G four times:
// pad and arpeggio alone, then bass and drums join, then the tune, then its answer. Every
// note is written into a circular buffer and the echo runs around it until it settles, so
// the last bar flows into the first without a click when the game loops the sound.
// Deterministic: the same program writes the same samples on every run.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{

constexpr int SAMPLE_RATE = 44100;
constexpr double BEATS_PER_MINUTE = 100.0;
constexpr double SECONDS_PER_BEAT = 60.0 / BEATS_PER_MINUTE;
constexpr int BEATS_PER_BAR = 4;
constexpr int BAR_COUNT = 16;
constexpr double PI = 3.14159265358979323846;
const int LOOP_FRAMES = static_cast<int>(std::lround(BAR_COUNT * BEATS_PER_BAR * SECONDS_PER_BEAT * SAMPLE_RATE));

// Semitones from A4 (440 Hz).
enum Note : int
{
    F2 = -28, G2 = -26, A2 = -24, C3 = -21,
    F3 = -16, G3 = -14, A3 = -12, B3 = -10,
    C4 = -9, D4 = -7, E4 = -5, F4 = -4, G4 = -2, A4 = 0, B4 = 2,
    C5 = 3, D5 = 5, E5 = 7, F5 = 8, G5 = 10, A5 = 12,
};

double Frequency(int note)
{
    return 440.0 * std::pow(2.0, note / 12.0);
}

// One period of a band-limited wave, read with linear interpolation.
struct WaveTable
{
    std::vector<float> samples;

    WaveTable(int harmonics, double (*amplitude)(int))
    {
        const int size = 4096;
        samples.resize(size + 1);
        double peak = 0.0;
        for (int i = 0; i < size; ++i) {
            double value = 0.0;
            for (int h = 1; h <= harmonics; ++h) {
                value += amplitude(h) * std::sin(2.0 * PI * h * i / size);
            }
            samples[i] = static_cast<float>(value);
            peak = std::max(peak, std::fabs(value));
        }
        for (int i = 0; i < size; ++i) {
            samples[i] = static_cast<float>(samples[i] / peak);
        }
        samples[size] = samples[0];
    }

    float At(double phase) const
    {
        const double position = (phase - std::floor(phase)) * (samples.size() - 1);
        const size_t index = static_cast<size_t>(position);
        const float fraction = static_cast<float>(position - index);
        return samples[index] + (samples[index + 1] - samples[index]) * fraction;
    }
};

// A pulse of a quarter duty cycle: the "bits" of the title.
double PulseHarmonic(int h)
{
    return std::sin(PI * h * 0.25) / h;
}

// A soft, rounded wave for the pad and the tune: odd and even harmonics falling quickly.
double SoftHarmonic(int h)
{
    return 1.0 / (h * h);
}

double TriangleHarmonic(int h)
{
    return (h % 2) ? ((h / 2) % 2 ? -1.0 : 1.0) / (h * h) : 0.0;
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;

    explicit Stereo(int frames) : left(frames, 0.0f), right(frames, 0.0f) {}

    // Writes around the loop: a note that rings past the end is heard at the start.
    void Add(long frame, float value, float pan)
    {
        const long index = ((frame % LOOP_FRAMES) + LOOP_FRAMES) % LOOP_FRAMES;
        left[index] += value * static_cast<float>(std::cos((pan + 1.0) * PI / 4.0));
        right[index] += value * static_cast<float>(std::sin((pan + 1.0) * PI / 4.0));
    }
};

// The engine's own 15-bit generator form, for the noise of the drums.
struct Noise
{
    std::uint32_t state = 20240611;
    float Next()
    {
        state = state * 214013u + 2531011u;
        return ((state >> 16) & 0x7FFF) / 16383.5f - 1.0f;
    }
};

long FrameAt(int bar, double beat)
{
    return std::lround((bar * BEATS_PER_BAR + beat) * SECONDS_PER_BEAT * SAMPLE_RATE);
}

// A note with an attack, a hold of the given length and an exponential release.
void PlayTone(Stereo& out, const WaveTable& wave, long start, double seconds, int note, float volume, float pan,
              double attack, double release, double vibrato = 0.0)
{
    const double frequency = Frequency(note);
    const long length = static_cast<long>((seconds + release * 5.0) * SAMPLE_RATE);
    double phase = 0.0;
    for (long i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        double envelope = t < attack ? t / attack : 1.0;
        if (t > seconds) {
            envelope *= std::exp(-(t - seconds) / release);
        }
        const double wobble = vibrato > 0.0 ? 1.0 + vibrato * std::sin(2.0 * PI * 5.0 * t) * std::min(1.0, t * 2.0) : 1.0;
        phase += frequency * wobble / SAMPLE_RATE;
        out.Add(start + i, static_cast<float>(wave.At(phase) * envelope * volume), pan);
    }
}

// A plucked note: fast attack, decay with no hold, the wave brightening nothing.
void PlayPluck(Stereo& out, const WaveTable& wave, long start, int note, float volume, float pan, double decay)
{
    const double frequency = Frequency(note);
    const long length = static_cast<long>(decay * 6.0 * SAMPLE_RATE);
    double phase = 0.0;
    for (long i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        const double envelope = std::min(1.0, t / 0.003) * std::exp(-t / decay);
        phase += frequency / SAMPLE_RATE;
        out.Add(start + i, static_cast<float>(wave.At(phase) * envelope * volume), pan);
    }
}

void PlayKick(Stereo& out, long start, float volume)
{
    const long length = static_cast<long>(0.35 * SAMPLE_RATE);
    double phase = 0.0;
    for (long i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        const double frequency = 45.0 + 75.0 * std::exp(-t / 0.04);
        phase += frequency / SAMPLE_RATE;
        const double envelope = std::min(1.0, t / 0.002) * std::exp(-t / 0.12);
        out.Add(start + i, static_cast<float>(std::sin(2.0 * PI * phase) * envelope * volume), 0.0f);
    }
}

void PlayHat(Stereo& out, Noise& noise, long start, float volume, float pan)
{
    const long length = static_cast<long>(0.08 * SAMPLE_RATE);
    float previous = 0.0f;
    for (long i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        const float white = noise.Next();
        const float bright = white - previous;  // a first difference keeps only the hiss
        previous = white;
        const double envelope = std::exp(-t / 0.018);
        out.Add(start + i, static_cast<float>(bright * envelope * volume), pan);
    }
}

void PlaySnare(Stereo& out, Noise& noise, long start, float volume)
{
    const long length = static_cast<long>(0.25 * SAMPLE_RATE);
    float smooth = 0.0f;
    for (long i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        smooth += (noise.Next() - smooth) * 0.45f;
        const double body = std::sin(2.0 * PI * 185.0 * t) * std::exp(-t / 0.05);
        const double envelope = std::exp(-t / 0.07);
        out.Add(start + i, static_cast<float>((smooth * envelope * 0.8 + body * 0.5) * volume), 0.1f);
    }
}

// A ping-pong echo run around the loop until it has settled, so the loop's end feeds its start.
void Echo(Stereo& dry, Stereo& wet, double seconds, float feedback, float mix)
{
    const int delay = static_cast<int>(seconds * SAMPLE_RATE);
    std::vector<float> left(LOOP_FRAMES, 0.0f);
    std::vector<float> right(LOOP_FRAMES, 0.0f);
    for (int pass = 0; pass < 6; ++pass) {
        for (int i = 0; i < LOOP_FRAMES; ++i) {
            const int from = (i - delay + LOOP_FRAMES) % LOOP_FRAMES;
            // The channels swap at every repeat: the echo bounces from side to side.
            left[i] = dry.right[from] + right[from] * feedback;
            right[i] = dry.left[from] + left[from] * feedback;
        }
    }
    for (int i = 0; i < LOOP_FRAMES; ++i) {
        wet.left[i] += dry.left[i] + left[i] * mix;
        wet.right[i] += dry.right[i] + right[i] * mix;
    }
}

struct MelodyNote
{
    double beat;
    int note;
    double length;
};

struct Chord
{
    int bass;
    int pad[3];
    int arpeggio[4];
};

// Am, F, C, G.
const Chord CHORDS[4] = {
    {A2, {A3, C4, E4}, {A4, C5, E5, A5}},
    {F2, {F3, A3, C4}, {F4, A4, C5, F5}},
    {C3, {G3, C4, E4}, {C5, E5, G5, C5 + 12}},
    {G2, {G3, B3, D4}, {G4, B4, D5, G5}},
};

const std::vector<MelodyNote> TUNE[4] = {
    {{0, E5, 1}, {1, D5, 0.5}, {1.5, C5, 0.5}, {2, A4, 1.5}, {3.5, C5, 0.5}},
    {{0, D5, 1}, {1, C5, 0.5}, {1.5, A4, 0.5}, {2, C5, 1.5}, {3.5, D5, 0.5}},
    {{0, E5, 1.5}, {1.5, G5, 0.5}, {2, E5, 1}, {3, D5, 1}},
    {{0, D5, 1}, {1, B4, 1}, {2, G4, 2}},
};

const std::vector<MelodyNote> ANSWER[4] = {
    {{0, A5, 1}, {1, G5, 0.5}, {1.5, E5, 0.5}, {2, G5, 1}, {3, E5, 1}},
    {{0, F5, 1}, {1, E5, 0.5}, {1.5, C5, 0.5}, {2, A4, 2}},
    {{0, G4, 0.5}, {0.5, C5, 0.5}, {1, E5, 1}, {2, G5, 1}, {3, E5, 1}},
    {{0, D5, 1.5}, {1.5, B4, 0.5}, {2, D5, 1}, {3, E5, 1}},
};

void Render(Stereo& mix)
{
    const WaveTable pulse(24, PulseHarmonic);
    const WaveTable soft(6, SoftHarmonic);
    const WaveTable triangle(15, TriangleHarmonic);
    Noise noise;
    Stereo echoed(LOOP_FRAMES);

    for (int bar = 0; bar < BAR_COUNT; ++bar) {
        const Chord& chord = CHORDS[bar % 4];
        const int section = bar / 4;

        // The pad: the chord held for the bar, two slightly detuned voices a side.
        for (int i = 0; i < 3; ++i) {
            const long start = FrameAt(bar, 0.0);
            const double length = BEATS_PER_BAR * SECONDS_PER_BEAT - 0.15;
            PlayTone(mix, soft, start, length, chord.pad[i], 0.055f, -0.4f + 0.4f * i, 0.35, 0.5, 0.003);
            PlayTone(mix, soft, start, length, chord.pad[i] + 12, 0.02f, 0.4f - 0.4f * i, 0.5, 0.5, 0.004);
        }

        // The arpeggio in sixteenths, up and down the chord, bouncing between the sides.
        static const int ORDER[8] = {0, 1, 2, 3, 2, 1, 2, 1};
        for (int step = 0; step < 16; ++step) {
            const int note = chord.arpeggio[ORDER[step % 8]];
            const float accent = (step % 4 == 0) ? 1.0f : 0.7f;
            const float volume = (section == 0 ? 0.05f : 0.065f) * accent;
            PlayPluck(echoed, pulse, FrameAt(bar, step * 0.25), note, volume, (step % 2) ? 0.45f : -0.45f, 0.09);
        }

        // Bass and drums from the second section on.
        if (section >= 1) {
            static const double BASS_BEATS[5] = {0.0, 1.5, 2.0, 3.0, 3.5};
            static const double BASS_LENGTHS[5] = {1.2, 0.4, 0.9, 0.4, 0.4};
            for (int i = 0; i < 5; ++i) {
                const int note = chord.bass + (i == 3 ? 12 : 0);
                PlayTone(mix, triangle, FrameAt(bar, BASS_BEATS[i]), BASS_LENGTHS[i] * SECONDS_PER_BEAT, note, 0.22f,
                         0.0f, 0.005, 0.06);
            }
            PlayKick(mix, FrameAt(bar, 0.0), 0.5f);
            PlayKick(mix, FrameAt(bar, 2.0), 0.42f);
            if (bar % 2 == 1) {
                PlayKick(mix, FrameAt(bar, 3.5), 0.28f);
            }
            for (int eighth = 0; eighth < 8; ++eighth) {
                const float volume = (eighth % 2) ? 0.09f : 0.05f;
                PlayHat(mix, noise, FrameAt(bar, eighth * 0.5), volume, (eighth % 2) ? 0.3f : -0.2f);
            }
        }
        if (section >= 2) {
            PlaySnare(mix, noise, FrameAt(bar, 1.0), 0.16f);
            PlaySnare(mix, noise, FrameAt(bar, 3.0), 0.16f);
        }

        // The tune in the third section, its answer in the fourth.
        if (section >= 2) {
            const std::vector<MelodyNote>& phrase = (section == 2 ? TUNE : ANSWER)[bar % 4];
            for (const MelodyNote& note : phrase) {
                const double seconds = note.length * SECONDS_PER_BEAT * 0.9;
                PlayTone(echoed, soft, FrameAt(bar, note.beat), seconds, note.note, 0.16f, 0.1f, 0.012, 0.12, 0.006);
                PlayTone(echoed, pulse, FrameAt(bar, note.beat), seconds, note.note + 12, 0.018f, -0.1f, 0.01, 0.08);
            }
        }
    }
    // A dotted eighth: the echo lands on the off-sixteenths and thickens the arpeggio.
    Echo(echoed, mix, SECONDS_PER_BEAT * 0.75, 0.38f, 0.55f);
}

// Brings the peak to 0.85 of full scale and rounds off the extremes gently.
void Normalise(Stereo& mix)
{
    float peak = 0.0f;
    for (int i = 0; i < LOOP_FRAMES; ++i) {
        peak = std::max({peak, std::fabs(mix.left[i]), std::fabs(mix.right[i])});
    }
    const float gain = peak > 0.0f ? 1.0f / peak : 1.0f;
    for (int i = 0; i < LOOP_FRAMES; ++i) {
        mix.left[i] = static_cast<float>(std::tanh(mix.left[i] * gain * 1.1) * 0.85 / std::tanh(1.1));
        mix.right[i] = static_cast<float>(std::tanh(mix.right[i] * gain * 1.1) * 0.85 / std::tanh(1.1));
    }
}

bool WriteOgg(const Stereo& mix, const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "MusicSynth: cannot write %s\n", path);
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, SAMPLE_RATE, 0.5f) != 0) {
        std::fprintf(stderr, "MusicSynth: the Vorbis encoder refused its settings\n");
        vorbis_info_clear(&info);
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Bits and Plankton");
    vorbis_comment_add_tag(&comment, "ENCODER", "RELPRST MusicSynth");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x52454C50);  // a fixed serial number keeps the file reproducible

    bool ok = true;
    auto writePage = [&](const ogg_page& page) {
        ok = ok && std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len);
        ok = ok && std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) {
        writePage(page);
    }

    // Whole chunks, then one call with 0 frames, which marks the end of the stream.
    const int chunk = 4096;
    int position = 0;
    bool ended = false;
    while (!ended) {
        const int count = std::min(chunk, LOOP_FRAMES - position);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            std::copy(mix.left.begin() + position, mix.left.begin() + position + count, buffer[0]);
            std::copy(mix.right.begin() + position, mix.right.begin() + position + count, buffer[1]);
            position += count;
        } else {
            ended = true;
        }
        vorbis_analysis_wrote(&dsp, count);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage(page);
                }
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) {
        writePage(page);
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "MusicSynth: writing %s failed\n", path);
    }
    return ok;
}

bool WriteWav(const Stereo& mix, const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "MusicSynth: cannot write %s\n", path);
        return false;
    }
    auto put32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto put16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, file); };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(LOOP_FRAMES) * 4;
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);
    put16(2);
    put32(SAMPLE_RATE);
    put32(SAMPLE_RATE * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(dataBytes);
    for (int i = 0; i < LOOP_FRAMES; ++i) {
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(mix.left[i] * 32767.0f))));
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(mix.right[i] * 32767.0f))));
    }
    return std::fclose(file) == 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: MusicSynth <output.ogg> [<output.wav>]\n");
        return 2;
    }
    Stereo mix(LOOP_FRAMES);
    Render(mix);
    Normalise(mix);
    const std::string temporary = std::string(argv[1]) + ".part";
    if (!WriteOgg(mix, temporary.c_str()) || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    if (argc == 3 && !WriteWav(mix, argv[2])) {
        return 1;
    }
    return 0;
}
