// Resources requested by URL: sharing, the choice of loader by exact type and header bytes,
// and every failure path, on real files and on a counting in-memory protocol.
#include "system/ResourceManager.h"

#include "core/StreamLocator.h"
#include "core/StreamMemory.h"
#include "core/StreamProtocol.h"
#include "core/URL.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

using KIV::Core::Stream;
using KIV::Core::URL;
using KIV::System::Resource;
using KIV::System::ResourceListener;
using KIV::System::ResourceLoader;
using KIV::System::ResourceManager;

// Each test uses types of its own: loaders stay registered for the life of the process.
template <int N>
class Sound : public Resource
{
public:
    std::string data;
    std::string loadedBy;
};

template <int N>
class Texture : public Resource
{
};

// Matches streams that start with the given header bytes and notes each call in the shared list.
// The result of a load is fixed at construction by succeeds, so a test can stage a failing loader
// without a broken file.
class Loader : public ResourceLoader
{
public:
    // The length comes from the terminated string, without its terminator: "RIFF" gives 4 and ""
    // gives 0, which makes a loader that takes anything. A header that contains a zero byte would
    // be cut short at it.
    Loader(const char* header, const char* name, bool succeeds = true)
        : ResourceLoader(reinterpret_cast<const unsigned char*>(header), int(std::char_traits<char>::length(header))),
          name(name),
          succeeds(succeeds)
    {
    }

    // Takes at most 256 bytes in one read, so test content must not exceed that if it is to be
    // compared whole. The fields are filled even when succeeds is false.
    template <typename T>
    bool Fill(T* sound, Stream* stream)
    {
        char buffer[256] = {};
        const unsigned count = stream->Read(buffer, sizeof(buffer));
        sound->data.assign(buffer, count);
        sound->loadedBy = name;
        return succeeds;
    }

    // Only Sound<0>, Sound<1> and Sound<2> get their data and loadedBy filled. For other types the
    // stream is left unread and only succeeds is reported, so a test that checks data on a new
    // type needs a branch here.
    bool LoadResource(Resource* resource, Stream* stream) override
    {
        calls.push_back(name);
        if (auto* sound = dynamic_cast<Sound<0>*>(resource)) {
            return Fill(sound, stream);
        }
        if (auto* sound = dynamic_cast<Sound<1>*>(resource)) {
            return Fill(sound, stream);
        }
        if (auto* sound = dynamic_cast<Sound<2>*>(resource)) {
            return Fill(sound, stream);
        }
        return succeeds;
    }

    // Shared by all loaders, because the tests keep no pointer to the ones they register. The
    // names are in call order, and SetUp empties the list so that counts start from zero in each
    // test.
    static std::vector<std::string> calls;
    const char* name;
    bool succeeds;
};

std::vector<std::string> Loader::calls;

class RecordingListener : public ResourceListener
{
public:
    void OnResourceLoad(Resource* resource, bool success) override
    {
        results.push_back(success);
        last = resource;
        if (detachSelf) {
            resource->DetachListener(this);
        }
    }
    std::vector<bool> results;
    Resource* last = nullptr;
    bool detachSelf = false;
};

// An in-memory protocol "mem" whose streams count their peeks, so the header walk can be
// checked for how often it reads.
std::map<std::string, std::string> memoryFiles;
// Global because the protocol creates the streams and the tests never see them. Reset it before a
// request whose peeks are to be counted.
int peeks = 0;

class CountingStream : public KIV::Core::StreamMemory
{
public:
    CountingStream(const URL& url, const std::string& bytes)
    {
        Write(bytes.data(), unsigned(bytes.size()));
        Seek(0, 0);
        SetSourceURL(url);
    }
    unsigned Peek(void* buffer, unsigned count) override
    {
        if (!reading) {
            ++peeks;
        }
        return KIV::Core::StreamMemory::Peek(buffer, count);
    }
    unsigned Read(void* buffer, unsigned count) override
    {
        // A memory stream may read through its own Peek; only outside peeks count.
        reading = true;
        const unsigned result = KIV::Core::StreamMemory::Read(buffer, count);
        reading = false;
        return result;
    }
    using KIV::Core::StreamMemory::Read;
    void Announce() { NotifyOpen(); }

private:
    bool reading = false;
};

class MemoryProtocol : public KIV::Core::StreamProtocol
{
public:
    MemoryProtocol() : KIV::Core::StreamProtocol(KIV::Core::String("mem"), 0) {}
    Stream* OpenStream(const URL& url, Stream::StreamMode, KIV::Core::StreamListener* listener) override
    {
        auto it = memoryFiles.find(url.GetFileName().CString());
        if (it == memoryFiles.end()) {
            return nullptr;
        }
        auto* stream = new CountingStream(url, it->second);
        if (listener) {
            stream->AttachListener(listener);
        }
        stream->Announce();
        return stream;
    }
};

class ResourceManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The suite set-up runs again in the same process under --gtest_repeat; the flag keeps the
        // protocol from being added twice.
        static bool registered = false;
        if (!registered) {
            KIV::Core::StreamLocator::AddProtocol(KIV::Core::String("test-memory"), new MemoryProtocol());
            registered = true;
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(temporary.IsValid());
        folder = temporary.Path().string();
        Loader::calls.clear();
        peeks = 0;
    }

    std::string WriteFile(const std::string& name, const std::string& content)
    {
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << content;
        return path;
    }

    KIV::Core::Testing::TemporaryFolder temporary{"kiv-resources"};
    std::string folder;
};

}

TEST_F(ResourceManagerTest, UsageExample)
{
    ResourceManager::RegisterLoader<Sound<0>>(new Loader("RIFF", "wav"));
    const std::string path = WriteFile("moo.wav", "RIFFdata");

    RecordingListener listener;
    Sound<0>* first = ResourceManager::GetResource<Sound<0>>(URL(path.c_str()), &listener);
    ASSERT_NE(first, nullptr);
    // Over the "file" protocol the load is over before the request returns.
    EXPECT_TRUE(first->IsLoaded());
    EXPECT_EQ(first->data, "RIFFdata");
    EXPECT_EQ(first->GetName().GetURL(), URL(path.c_str()).GetURL());
    ASSERT_EQ(listener.results, std::vector<bool>{true});
    EXPECT_EQ(listener.last, first);

    // A second request shares the object and loads nothing.
    Sound<0>* second = ResourceManager::GetResource<Sound<0>>(URL(path.c_str()));
    EXPECT_EQ(second, first);
    // Each request that returns an object hands the caller a reference of its own, so two requests
    // need two RemoveReference calls.
    EXPECT_EQ(first->GetReferenceCount(), 2);
    EXPECT_EQ(Loader::calls.size(), 1u);

    // Releasing both deletes it and empties its entry: the next request loads afresh.
    second->RemoveReference();
    first->RemoveReference();
    Sound<0>* third = ResourceManager::GetResource<Sound<0>>(URL(path.c_str()));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetReferenceCount(), 1);
    EXPECT_EQ(Loader::calls.size(), 2u);
    third->RemoveReference();
}

// The first registered loader that matches wins, not the one with the longest header, so
// registration order is part of what is tested. The catch-all has to be registered last, or it
// would take every stream. Peeked bytes are kept between loaders and fetched again only when a
// longer header needs more.
TEST_F(ResourceManagerTest, HeaderMatching)
{
    ResourceManager::RegisterLoader<Sound<1>>(new Loader("RIFF", "wav"));
    ResourceManager::RegisterLoader<Sound<1>>(new Loader("OggS", "ogg"));
    ResourceManager::RegisterLoader<Sound<1>>(new Loader("OggSlonger", "long"));
    ResourceManager::RegisterLoader<Sound<1>>(new Loader("", "any"));

    struct Case
    {
        const char* name;
        const char* file;
        const char* content;
        const char* loadedBy;
        // How many peeks the walk may make. "MThd" content needs 2: four bytes serve both RIFF and
        // OggS, then the ten of OggSlonger need a new peek, and the empty header needs none.
        // "RIFF" content stops after the first.
        int peeks;
    };
    const Case cases[] = {
        {"first loader", "a", "RIFF0123456789", "wav", 1},
        {"second loader without a new peek", "b", "OggS0123456789", "ogg", 1},
        {"a longer header peeks again", "c", "OggSlonger!", "ogg", 1},
        {"length 0 takes what the others refused", "d", "MThd0123456789", "any", 2},
        {"short stream: only the catch-all matches", "e", "Og", "any", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memoryFiles[c.file] = c.content;
        peeks = 0;
        const std::string url = std::string("mem://host/") + c.file + ".snd";
        Sound<1>* sound = ResourceManager::GetResource<Sound<1>>(URL(url.c_str()));
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsLoaded());
        EXPECT_EQ(sound->loadedBy, c.loadedBy);
        EXPECT_EQ(sound->data, c.content);   // the peeks left the stream at its start
        EXPECT_EQ(peeks, c.peeks);
        sound->RemoveReference();
    }
}

// The two bytes of the file agree with the start of "RIFF" but are fewer than either header's
// four, and a partial match does not count.
TEST_F(ResourceManagerTest, NoLoaderMatches)
{
    ResourceManager::RegisterLoader<Sound<2>>(new Loader("RIFF", "wav"));
    ResourceManager::RegisterLoader<Sound<2>>(new Loader("OggS", "ogg"));
    const std::string path = WriteFile("short.wav", "RI");

    KIV::Core::Testing::LogCapture capture;
    RecordingListener listener;
    Sound<2>* sound = ResourceManager::GetResource<Sound<2>>(URL(path.c_str()), &listener);
    // Having no matching loader still gives an object, unlike a file that cannot be opened.
    // Callers must check IsLoaded and release the object, not just test for null.
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->IsLoaded());
    EXPECT_EQ(listener.results, std::vector<bool>{false});
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.system");
    EXPECT_EQ(capture.lines[0].type, KIV::Core::Log::Error);
    EXPECT_EQ(capture.lines[0].text, "Failed to find resource loader for stream " + std::string(URL(path.c_str()).GetURL().CString()) + "\n");

    // The failed load stays in the map, shared and never tried again.
    Sound<2>* again = ResourceManager::GetResource<Sound<2>>(URL(path.c_str()));
    EXPECT_EQ(again, sound);
    EXPECT_FALSE(again->IsLoaded());
    EXPECT_EQ(capture.lines.size(), 1u);
    again->RemoveReference();
    sound->RemoveReference();
}

// Failures come in three kinds: null with the listener untouched, null after the listener heard
// false, and an unloaded object after the listener heard false. The blocks share one log capture,
// so their order matters to the checks on it.
TEST_F(ResourceManagerTest, FailurePaths)
{
    ResourceManager::RegisterLoader<Sound<3>>(new Loader("RIFF", "wav"));
    ResourceManager::RegisterLoader<Sound<3>>(new Loader("FAIL", "failing", false));
    const std::string present = WriteFile("present.wav", "RIFF");
    const std::string failing = WriteFile("failing.wav", "FAIL");
    // A directory with a file's name exists but cannot be opened for reading, which reaches a
    // failure that a missing file does not.
    std::filesystem::create_directories(folder + "/folder.wav");

    KIV::Core::Testing::LogCapture capture;
    {
        SCOPED_TRACE("no loader for the type: nothing is made, nothing logged");
        RecordingListener listener;
        EXPECT_EQ(ResourceManager::GetResource<Texture<3>>(URL(present.c_str()), &listener), nullptr);
        EXPECT_TRUE(listener.results.empty());
    }
    {
        SCOPED_TRACE("missing file");
        RecordingListener listener;
        const std::string missing = folder + "/missing.wav";
        EXPECT_EQ(ResourceManager::GetResource<Sound<3>>(URL(missing.c_str()), &listener), nullptr);
        EXPECT_TRUE(listener.results.empty());
    }
    {
        SCOPED_TRACE("no protocol for the URL");
        EXPECT_EQ(ResourceManager::GetResource<Sound<3>>(URL("nothing://host/x.wav")), nullptr);
    }
    // Covers the three blocks above: those refusals are silent, so the caller learns of them only
    // from the null pointer.
    EXPECT_TRUE(capture.lines.empty());
    {
        SCOPED_TRACE("exists but does not open: the listener hears false, the file stream says why");
        RecordingListener listener;
        const std::string directory = folder + "/folder.wav";
        EXPECT_EQ(ResourceManager::GetResource<Sound<3>>(URL(directory.c_str()), &listener), nullptr);
        EXPECT_EQ(listener.results, std::vector<bool>{false});
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].text.find("folder.wav is a directory"), std::string::npos) << capture.lines[0].text;
        capture.lines.clear();
    }
    {
        SCOPED_TRACE("a loader that fails");
        RecordingListener listener;
        Sound<3>* sound = ResourceManager::GetResource<Sound<3>>(URL(failing.c_str()), &listener);
        ASSERT_NE(sound, nullptr);
        EXPECT_FALSE(sound->IsLoaded());
        EXPECT_EQ(listener.results, std::vector<bool>{false});
        // The list is still empty up to this point, so none of the earlier failures reached a
        // loader, and here only the one whose header matched was called.
        EXPECT_EQ(Loader::calls, std::vector<std::string>{"failing"});
        sound->RemoveReference();
    }
}

TEST_F(ResourceManagerTest, ExactTypeAndMismatch)
{
    // Loaders of a base type are not tried for a derived one.
    class Derived : public Sound<4>
    {
    };
    ResourceManager::RegisterLoader<Sound<4>>(new Loader("RIFF", "base"));
    const std::string path = WriteFile("typed.wav", "RIFF");
    EXPECT_EQ(ResourceManager::GetResource<Derived>(URL(path.c_str())), nullptr);

    Sound<4>* sound = ResourceManager::GetResource<Sound<4>>(URL(path.c_str()));
    ASSERT_NE(sound, nullptr);

    // The same URL asked for as another type is refused, not cast.
    ResourceManager::RegisterLoader<Texture<4>>(new Loader("RIFF", "texture"));
    KIV::Core::Testing::LogCapture capture;
    // A Texture<4> loader for these bytes is registered, so null can come only from the entry that
    // the live Sound<4> already holds for this URL.
    EXPECT_EQ(ResourceManager::GetResource<Texture<4>>(URL(path.c_str())), nullptr);
    EXPECT_TRUE(capture.Contains("requested as another type"));
    EXPECT_EQ(capture.lines.at(0).type, KIV::Core::Log::Error);
    // The refused request must leave no reference behind, or the sound would outlive its owner's
    // release.
    EXPECT_EQ(sound->GetReferenceCount(), 1);
    sound->RemoveReference();
}

TEST_F(ResourceManagerTest, Listeners)
{
    ResourceManager::RegisterLoader<Sound<5>>(new Loader("RIFF", "wav"));
    const std::string path = WriteFile("listened.wav", "RIFF");

    // A listener may detach itself while it is told; the others are still told, and the
    // detached one is not told again through a second entry.
    class Exposed : public Sound<5>
    {
    public:
        using Resource::OnLoad;
    };
    RecordingListener self;
    self.detachSelf = true;
    RecordingListener other;
    Exposed* exposed = new Exposed();
    // The entries are self, other, self. On the first call self detaches, other is still told, and
    // the second self entry is passed over, which leaves one result in each.
    exposed->AttachListener(&self);
    exposed->AttachListener(&other);
    exposed->AttachListener(&self);
    exposed->OnLoad(true);
    EXPECT_EQ(self.results, std::vector<bool>{true});
    EXPECT_EQ(other.results, std::vector<bool>{true});
    exposed->DetachListener(&other);
    exposed->OnLoad(false);
    EXPECT_EQ(other.results.size(), 1u);
    EXPECT_FALSE(exposed->IsLoaded());
    exposed->RemoveReference();
    self.results.clear();

    // Through the manager: a listener detaching itself does not stop the others.
    Sound<5>* requested = ResourceManager::GetResource<Sound<5>>(URL(path.c_str()), &self);
    ASSERT_NE(requested, nullptr);
    EXPECT_EQ(self.results, std::vector<bool>{true});

    // A listener attached once the load has ended is not called.
    RecordingListener late;
    // The load ended within the first request, so a caller that shares a resource has to look at
    // IsLoaded itself rather than wait for a call that does not come.
    Sound<5>* shared = ResourceManager::GetResource<Sound<5>>(URL(path.c_str()), &late);
    EXPECT_EQ(shared, requested);
    EXPECT_TRUE(late.results.empty());
    shared->RemoveReference();
    requested->RemoveReference();
}

TEST_F(ResourceManagerTest, DirectAndCopiedResources)
{
    ResourceManager::RegisterLoader<Sound<6>>(new Loader("RIFF", "wav"));
    const std::string path = WriteFile("copied.wav", "RIFF");

    // Made directly: loaded, and not in the manager's map.
    Sound<6>* direct = new Sound<6>();
    EXPECT_TRUE(direct->IsLoaded());
    direct->RemoveReference();

    Sound<6>* original = ResourceManager::GetResource<Sound<6>>(URL(path.c_str()));
    ASSERT_NE(original, nullptr);
    {
        // A copy carries the original's name and flags; destroying it must not take the
        // original's entry with it.
        Sound<6> copy(*original);
        // The equal names make the check meaningful: when copy ends at the brace, its name alone
        // would point at the original's entry.
        EXPECT_EQ(copy.GetName().GetURL(), original->GetName().GetURL());
    }
    Sound<6>* again = ResourceManager::GetResource<Sound<6>>(URL(path.c_str()));
    EXPECT_EQ(again, original);
    // One call shows that the later request found the original's entry; had the copy removed it,
    // the file would have been loaded again and the count would be 2.
    EXPECT_EQ(Loader::calls.size(), 1u);
    again->RemoveReference();
    original->RemoveReference();
}
