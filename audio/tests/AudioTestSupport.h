// Helpers of the audio tests: OpenAL Soft's output chosen per test process, sound files made
// by sox, libsndfile and oggenc in a folder of the test's own, sounds requested like the game
// does, and waiting on the real device's progress.
#pragma once

#include "audio/Audio.h"
#include "audio/Sound.h"

#include "core/URL.h"
#include "core/tests/TemporaryFolder.h"
#include "system/ResourceManager.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KIV::Audio::Testing
{

// A file of this test process that lives until the process ends: OpenAL Soft's configuration
// and what its wave-file output writes. The folder holding them goes at exit.
inline std::filesystem::path ProcessFile(const std::string& name)
{
    static const KIV::Core::Testing::TemporaryFolder folder("kiv-audio-process");
    return folder.Path(name);
}

// OpenAL Soft reads its configuration once, at the first call of the process: the test
// executables call this from a static initialiser. Drivers named in the environment win over
// the configuration, so they are set too; `keepDrivers` keeps a value already there.
inline void ConfigureOpenAL(const std::string& configuration, const char* drivers, bool keepDrivers)
{
    const std::filesystem::path file = ProcessFile("alsoft.conf");
    std::ofstream(file) << configuration;
    setenv("ALSOFT_CONF", file.c_str(), 1);
    setenv("ALSOFT_DRIVERS", drivers, keepDrivers ? 0 : 1);
}

// A folder for the test's files, removed with everything in it at the end of the test.
class Folder
{
public:
    Folder()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name) {
            if (c == '/') {
                c = '-';
            }
        }
        path = std::filesystem::temp_directory_path() / ("kiv-audio-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string File(const std::string& name) const { return (path / name).string(); }

    // Runs `sox <arguments>` with the output file last; true when sox made it.
    std::string Sox(const std::string& name, const std::string& arguments) const
    {
        const std::string file = File(name);
        const std::string command = "sox -q " + arguments + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(ReplaceOut(command, file).c_str()), 0) << command;
        return file;
    }

    // Converts a sound file with libsndfile's sndfile-convert, which takes the output's
    // container from its extension (".wavex": the extensible WAV form).
    std::string SndfileConvert(const std::string& name, const std::string& encoding, const std::string& input) const
    {
        const std::string file = File(name);
        const std::string command = "sndfile-convert " + encoding + " '" + input + "' '" + file + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }

    // Encodes a WAV made by sox with oggenc.
    std::string OggEnc(const std::string& name, const std::string& wavFile) const
    {
        const std::string file = File(name);
        const std::string command = "oggenc -Q -o '" + file + "' '" + wavFile + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }

    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        const std::string file = File(name);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }

    std::filesystem::path path;

private:
    // "OUT" in the arguments stands for the output file.
    static std::string ReplaceOut(std::string text, const std::string& file)
    {
        const std::size_t at = text.find("OUT");
        if (at != std::string::npos) {
            text.replace(at, 3, "'" + file + "'");
        }
        return text;
    }
};

inline std::vector<unsigned char> ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void PutLE32(std::vector<unsigned char>& bytes, std::size_t at, unsigned int value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Audio started for the holder's lifetime: shut down at the end of a test whatever happened in it.
struct Started
{
    Started(int channels, int requests) : result(Startup(channels, requests)) {}
    ~Started() { Shutdown(); }
    bool result;
};

// The sound as the game requests it: one reference for the caller.
inline Sound* Request(const std::string& file)
{
    return KIV::System::ResourceManager::GetResource<Sound>(KIV::Core::URL(file.c_str()));
}

// A 440 Hz sine made by sox, mono 16-bit at 22050 Hz, `seconds` long.
inline std::string Tone(const Folder& folder, const std::string& name, const std::string& seconds)
{
    return folder.Sox(name, "-r 22050 -c 1 -n -b 16 OUT synth " + seconds + " sine 440 vol 0.5");
}

// A test with audio started on `Channels` channels and `Requests` requests, shut down after it,
// and a folder of its own for the files it makes.
template <int Channels, int Requests>
class StartedAudioTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Startup(Channels, Requests)); }
    void TearDown() override { Shutdown(); }

    Folder folder;
};

// A started test that plays `sound`, a five-second tone the fixture requests and releases.
template <int Channels, int Requests>
class ToneTest : public StartedAudioTest<Channels, Requests>
{
protected:
    void SetUp() override
    {
        StartedAudioTest<Channels, Requests>::SetUp();
        sound = Request(Tone(this->folder, "tone.wav", "5"));
        ASSERT_NE(sound, nullptr);
    }
    void TearDown() override
    {
        if (sound) {
            sound->RemoveReference();
        }
        StartedAudioTest<Channels, Requests>::TearDown();
    }

    Sound* sound = nullptr;
};

// Waits for what the device does in its own time (a sound playing to its end), running the
// per-frame update meanwhile. False when it has not happened within the limit.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 10.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        KIV::Audio::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline ALint SourceInt(unsigned int source, ALenum parameter)
{
    ALint value = -1;
    alGetSourcei(source, parameter, &value);
    return value;
}

inline float SourceFloat(unsigned int source, ALenum parameter)
{
    ALfloat value = -1.0f;
    alGetSourcef(source, parameter, &value);
    return value;
}

inline ALint BufferInt(unsigned int buffer, ALenum parameter)
{
    ALint value = -1;
    alGetBufferi(buffer, parameter, &value);
    return value;
}

}
