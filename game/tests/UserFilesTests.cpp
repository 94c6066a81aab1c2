// The two files the game keeps for a player, "profile.txt" and "tip_history.txt", when the
// disk is full or fails, when the game dies while it saves, and when a FIFO or a folder stands
// where one should be: each stays the old file byte for byte (or, for a first save, no file
// at all), and a save that fails says so in one log line. The faults come from a seccomp filter in a child process, which runs everywhere, and
// from a real 64 KiB tmpfs filled up, where this process may mount one.
#include "game/Application.h"
#include "game/score/ScoreStatistics.h"
#include "game/ui/Guide.h"

#include "core/tests/LogCapture.h"
#include "core/tests/SyscallFault.h"
#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using KIV::Core::String;
using KIV::Core::Testing::Fault;
using KIV::Core::Testing::FaultCall;

namespace
{

namespace fs = std::filesystem;

const char* const OLD_NAME = "Old Settler";
const char* const OLD_HISTORY = "0:1;\n3:1;\n";

class UserFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.IsValid());
        const char* xdg = std::getenv("XDG_DATA_HOME");
        hadXdg = xdg != nullptr;
        savedXdg = xdg ? xdg : "";
        UseDataHome(temporary.Path("home"));
    }

    void TearDown() override
    {
        if (mounted) {
            umount2(temporary.Path("small").c_str(), MNT_DETACH);
        }
        hadXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
        Application::CreateUserFolder();
    }

    void UseDataHome(const fs::path& dataHome)
    {
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        Application::CreateUserFolder();
        folder = fs::path(Application::GetUserFolder().CString());
    }

    static void WriteFile(const fs::path& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    static std::string ReadFile(const fs::path& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteOldFiles() const
    {
        WriteFile(folder / "profile.txt", OLD_NAME);
        WriteFile(folder / "tip_history.txt", OLD_HISTORY);
    }

    // What a player does that saves both files: types a new name, then is shown a tip.
    static void SaveBoth()
    {
        ScoreStatistics::SetPlayerName(String("New Settler"));
        Application::SaveProfile();
        Guide guide;
        guide.SetElements(nullptr, nullptr, nullptr);
        guide.ShowTip(TIP_WHEAT_PLANTS);
    }

    static std::string Lines(const KIV::Core::Testing::LogCapture& log)
    {
        std::string text;
        for (const auto& line : log.lines) {
            // One line an entry, whether or not the entry ends in a line end.
            text += line.text.substr(0, line.text.find_last_not_of('\n') + 1) + "\n";
        }
        return text;
    }

    static int CountLines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

    // Every line naming the file, and the whole log one line a file.
    static void ExpectOneLineEach(const std::string& lines, const char* cause)
    {
        EXPECT_EQ(CountLines(lines), 2) << lines;
        const size_t profile = lines.find("profile.txt");
        const size_t history = lines.find("Guide: cannot replace");
        EXPECT_NE(profile, std::string::npos) << lines;
        EXPECT_NE(history, std::string::npos) << lines;
        EXPECT_NE(lines.find(cause), std::string::npos) << lines;
    }

    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-userfiles"};
    fs::path folder;
    bool mounted = false;
    bool hadXdg = false;
    std::string savedXdg;
};

}

TEST_F(UserFiles, AFailingDiskKeepsTheOldFiles)
{
    struct Case
    {
        const char* name;
        Fault fault;
        bool oldFiles;  // false: a first start, no files yet
    };
    const Case cases[] = {
        {"a full disk", {FaultCall::Write, ENOSPC}, true},
        {"a first name on a full disk makes no empty profile", {FaultCall::Write, ENOSPC}, false},
        {"a disk that fails the fsync", {FaultCall::Fsync, EIO}, true},
        {"a close that reports a lost write", {FaultCall::Close, EIO}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "profile.txt");
        fs::remove(folder / "tip_history.txt");
        if (c.oldFiles) {
            WriteOldFiles();
        }
        const auto outcome = KIV::Core::Testing::RunUnderFault(c.fault, [](int report) {
            KIV::Core::Testing::LogCapture log;
            SaveBoth();
            KIV::Core::Testing::Report(report, Lines(log));
        });
        if (!outcome.ran) {
            GTEST_SKIP() << "no seccomp filter can be installed here";
        }
        EXPECT_EQ(outcome.exitCode, 0);
        ExpectOneLineEach(outcome.report, std::strerror(c.fault.error));
        if (c.oldFiles) {
            EXPECT_EQ(ReadFile(folder / "profile.txt"), OLD_NAME);
            EXPECT_EQ(ReadFile(folder / "tip_history.txt"), OLD_HISTORY);
            EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"profile.txt", "tip_history.txt"}));
        } else {
            EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
            EXPECT_FALSE(Application::LoadProfile());  // the next start asks for the name again
        }
    }
}

TEST_F(UserFiles, DyingWhileSavingKeepsTheOldFiles)
{
    struct Case
    {
        const char* name;
        FaultCall call;
        bool profile;  // which file is being saved; false: the tip history
    };
    const Case cases[] = {
        {"the profile, at the write", FaultCall::Write, true},
        {"the profile, at the fsync", FaultCall::Fsync, true},
        {"the profile, at the rename", FaultCall::Rename, true},
        {"the history, at the write", FaultCall::Write, false},
        {"the history, at the fsync", FaultCall::Fsync, false},
        {"the history, at the rename", FaultCall::Rename, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteOldFiles();
        const bool profile = c.profile;
        const auto outcome = KIV::Core::Testing::RunUnderFault({c.call, 0}, [profile](int report) {
            if (profile) {
                ScoreStatistics::SetPlayerName(String("New Settler"));
                Application::SaveProfile();
            } else {
                Guide guide;
                guide.SetElements(nullptr, nullptr, nullptr);
                guide.ShowTip(TIP_WHEAT_PLANTS);
            }
            KIV::Core::Testing::Report(report, "survived");
        });
        if (!outcome.ran) {
            GTEST_SKIP() << "no seccomp filter can be installed here";
        }
        EXPECT_TRUE(outcome.killed) << outcome.report;
        EXPECT_EQ(ReadFile(folder / "profile.txt"), OLD_NAME);
        EXPECT_EQ(ReadFile(folder / "tip_history.txt"), OLD_HISTORY);

        // The next start finds the old name, and the next save replaces it whole.
        ScoreStatistics::SetPlayerName(String());
        EXPECT_TRUE(Application::LoadProfile());
        EXPECT_EQ(std::string(ScoreStatistics::GetPlayerName().CString()), OLD_NAME);
        SaveBoth();
        EXPECT_EQ(ReadFile(folder / "profile.txt"), "New Settler");
        EXPECT_EQ(ReadFile(folder / "tip_history.txt"), "0:1;\n3:1;\n5:1;\n");
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"profile.txt", "tip_history.txt"}));
    }
}

// The same on a real file system that is full: a 64 KiB tmpfs, filled to the last page.
TEST_F(UserFiles, ARealFullFileSystem)
{
    const fs::path small = temporary.Path("small");
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    mounted = true;
    UseDataHome(small);
    ASSERT_EQ(folder, small / "PrairieSettler" / "");

    // Fills the file system: a filler file takes every page that is left.
    int fillers = 0;
    const auto fill = [&]() {
        const fs::path name = small / ("filler" + std::to_string(fillers++));
        const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        const std::string page(4096, 'f');
        while (write(file, page.data(), page.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(file);
    };

    WriteOldFiles();
    fill();
    {
        KIV::Core::Testing::LogCapture log;
        SaveBoth();
        ExpectOneLineEach(Lines(log), std::strerror(ENOSPC));
    }
    EXPECT_EQ(ReadFile(folder / "profile.txt"), OLD_NAME);
    EXPECT_EQ(ReadFile(folder / "tip_history.txt"), OLD_HISTORY);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"profile.txt", "tip_history.txt"}));

    // A first name on the full disk: no empty profile that the next start would take for one.
    fs::remove(folder / "profile.txt");
    fs::remove(folder / "tip_history.txt");
    fill();
    {
        KIV::Core::Testing::LogCapture log;
        SaveBoth();
        ExpectOneLineEach(Lines(log), std::strerror(ENOSPC));
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
    EXPECT_FALSE(Application::LoadProfile());
}

// A FIFO or a folder where a file should be is a missing file: the game neither waits on it
// nor reads it, says so in one line, and the next save puts a real file in its place. Should
// an open wait after all, the FIFO's other end is opened a few seconds later, so that the
// test fails instead of hanging.
TEST_F(UserFiles, AFifoOrAFolderIsAMissingFile)
{
    struct Case
    {
        const char* name;
        bool fifo;  // false: a folder
    };
    const Case cases[] = {{"FIFOs", true}, {"folders", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : {"profile.txt", "tip_history.txt"}) {
            fs::remove_all(folder / file);
            if (c.fifo) {
                ASSERT_EQ(mkfifo((folder / file).c_str(), 0644), 0) << std::strerror(errno);
            } else {
                fs::create_directory(folder / file);
            }
        }
        std::mutex lock;
        std::condition_variable changed;
        bool returned = false;
        std::thread rescue([&]() {
            std::unique_lock<std::mutex> hold(lock);
            for (const char* file : {"profile.txt", "tip_history.txt"}) {
                if (!changed.wait_for(hold, std::chrono::seconds(5), [&]() { return returned; })) {
                    const int other = open((folder / file).c_str(), O_RDWR | O_NONBLOCK);
                    if (other >= 0) {
                        close(other);
                    }
                }
            }
        });
        bool loaded = true;
        int tipShown = -1;
        std::string lines;
        {
            KIV::Core::Testing::LogCapture log;
            loaded = Application::LoadProfile();
            Guide guide;
            guide.SetElements(nullptr, nullptr, nullptr);
            tipShown = guide.GetShowCount(TIP_CARRYING);
            lines = Lines(log);
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            returned = true;
        }
        changed.notify_all();
        rescue.join();
        ASSERT_FALSE(loaded);  // the menu asks for a name, as on a first start
        EXPECT_EQ(tipShown, 0);
        EXPECT_EQ(CountLines(lines), 2) << lines;
        const std::string kind = c.fifo ? "is a FIFO, not a regular file" : "is a directory, not a regular file";
        EXPECT_NE(lines.find("profile.txt " + kind), std::string::npos) << lines;
        EXPECT_NE(lines.find("tip_history.txt " + kind), std::string::npos) << lines;

        if (c.fifo) {
            KIV::Core::Testing::LogCapture quiet;  // the history's FIFO, read again
            SaveBoth();
            EXPECT_EQ(ReadFile(folder / "profile.txt"), "New Settler");
            EXPECT_EQ(ReadFile(folder / "tip_history.txt"), "5:1;\n");
            EXPECT_TRUE(Application::LoadProfile());
        }
    }
}
