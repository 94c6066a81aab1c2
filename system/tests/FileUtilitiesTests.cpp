// Replacing a file through a temporary file beside it: on real files in a fresh folder, with
// each step of the replacement failing in turn (a seccomp filter in a child process makes the
// write, the fsync, the close or the rename fail as a full or failing disk would), and with
// two processes replacing one file at once.
#include "system/FileUtilities.h"

#include "core/tests/SyscallFault.h"
#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using KIV::Core::String;
using KIV::System::FileUtilities;

class ReplaceFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(temporary.IsValid()); }

    static void WriteFile(const fs::path& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    static std::string ReadFile(const fs::path& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool Replace(const fs::path& name, const std::string& bytes, std::string* whyOut = nullptr)
    {
        String why;
        const bool replaced = FileUtilities::ReplaceFile(String(name.c_str()), bytes.data(), unsigned(bytes.size()), why);
        if (whyOut) {
            *whyOut = std::string(why.CString(), why.Length());
        }
        return replaced;
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(temporary.Path())) {
            names.push_back(fs::relative(entry.path(), temporary.Path()).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    KIV::Core::Testing::TemporaryFolder temporary{"kiv-replacefile"};
};

}

TEST_F(ReplaceFileTest, UsageExample)
{
    const fs::path name = temporary.Path("settings.txt");
    EXPECT_TRUE(Replace(name, "first"));  // a file that did not exist is made
    EXPECT_EQ(ReadFile(name), "first");
    EXPECT_TRUE(Replace(name, "second, longer"));
    EXPECT_EQ(ReadFile(name), "second, longer");
    EXPECT_TRUE(Replace(name, ""));
    EXPECT_EQ(ReadFile(name), "");
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(Entries(), std::vector<std::string>{"settings.txt"});  // no temporary file stays
}

// The file gets the permissions any new file would, 0666 less the umask, whatever it had.
TEST_F(ReplaceFileTest, PermissionsOfANewFile)
{
    const fs::path name = temporary.Path("settings.txt");
    WriteFile(name, "old");
    chmod(name.c_str(), 0600);
    const mode_t previous = umask(027);
    const bool replaced = Replace(name, "new");
    umask(previous);
    ASSERT_TRUE(replaced);
    struct stat status;
    ASSERT_EQ(stat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// A writer that dies leaves its temporary file; the next save removes it, and the one name
// earlier versions used, but never a file a live writer holds, nor a folder.
TEST_F(ReplaceFileTest, TemporaryFilesOfDeadWritersAreRemoved)
{
    using KIV::Core::Testing::FaultCall;
    const fs::path name = temporary.Path("a.txt");
    struct Case
    {
        const char* name;
        FaultCall killedAt;
    };
    const Case cases[] = {{"killed at the write", FaultCall::Write},
                          {"killed at the fsync", FaultCall::Fsync},
                          {"killed at the rename", FaultCall::Rename}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(name, "old");
        const auto outcome = KIV::Core::Testing::RunUnderFault({c.killedAt, 0}, [&](int) {
            Replace(name, std::string(5000, 'x'));
        });
        if (!outcome.ran) {
            GTEST_SKIP() << "no seccomp filter can be installed here";
        }
        EXPECT_TRUE(outcome.killed);
        EXPECT_EQ(Entries().size(), 2u);  // the file and the dead writer's temporary file
        EXPECT_TRUE(Replace(name, "new"));
        EXPECT_EQ(ReadFile(name), "new");
        EXPECT_EQ(Entries(), std::vector<std::string>{"a.txt"});
    }

    // The fixed name of earlier versions goes; a live writer's file (here one this process
    // holds the lock of) and a folder of the same form stay.
    WriteFile(temporary.Path("a.txt.tmp"), std::string(5000, 'x'));
    WriteFile(temporary.Path("a.txt.tmp.Live01"), "writing");
    const int live = open(temporary.Path("a.txt.tmp.Live01").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    fs::create_directory(temporary.Path("a.txt.tmp.Dir001"));
    WriteFile(temporary.Path("a.txt.tmp.notours"), "a name of another form");
    EXPECT_TRUE(Replace(name, "newer"));
    close(live);
    EXPECT_EQ(ReadFile(name), "newer");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.txt", "a.txt.tmp.Dir001", "a.txt.tmp.Live01", "a.txt.tmp.notours"}));
}

// Two processes saving the same file again and again, each its own bytes, while this one
// reads it: every read finds one whole file, and no save fails for the other's.
TEST_F(ReplaceFileTest, TwoWritersAtOnce)
{
    const fs::path name = temporary.Path("shared.txt");
    const std::string old = "the old file\n";
    WriteFile(name, old);
    const std::string contents[2] = {std::string(48 * 1024, 'a') + "\n", "Alexandria " + std::string(32 * 1024, 'b')};
    const int SAVES = 300;

    pid_t writers[2] = {0, 0};
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int failures = 0;
            for (int i = 0; i < SAVES; ++i) {
                String why;
                if (!FileUtilities::ReplaceFile(String(name.c_str()), contents[w].data(), unsigned(contents[w].size()), why)) {
                    ++failures;
                }
            }
            _exit(failures > 100 ? 100 : failures);
        }
    }

    int reads = 0;
    int wrong = 0;
    std::string example;
    int running = 2;
    int failures[2] = {-1, -1};
    while (running > 0) {
        const std::string seen = ReadFile(name);
        ++reads;
        if (seen != old && seen != contents[0] && seen != contents[1]) {
            if (wrong++ == 0) {
                example = seen.substr(0, 40) + "... (" + std::to_string(seen.size()) + " bytes)";
            }
        }
        for (int w = 0; w < 2; ++w) {
            int status = 0;
            if (writers[w] > 0 && waitpid(writers[w], &status, WNOHANG) == writers[w]) {
                failures[w] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                writers[w] = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << reads << " reads, for example " << example;
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    const std::string last = ReadFile(name);
    EXPECT_TRUE(last == contents[0] || last == contents[1]);
    EXPECT_EQ(Entries(), std::vector<std::string>{"shared.txt"});
}

TEST_F(ReplaceFileTest, NamesAreTakenAsTheyStand)
{
    for (const char* folder : {"a|b", "a:b", "q?1", "h#t", "p%41"}) {
        fs::create_directory(temporary.Path(folder));
    }
    for (const char* folder : {"a|b", "q?1", "h#t", "p%41"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(Replace(temporary.Path(folder) / "f.txt", folder));
        EXPECT_EQ(ReadFile(temporary.Path(folder) / "f.txt"), folder);
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a:b", "a|b", "a|b/f.txt", "h#t", "h#t/f.txt", "p%41", "p%41/f.txt",
                                                   "q?1", "q?1/f.txt"}));
}

TEST_F(ReplaceFileTest, AFailedStepLeavesTheOldFile)
{
    using KIV::Core::Testing::FaultCall;
    struct Case
    {
        const char* name;
        KIV::Core::Testing::Fault fault;
        const char* why;
    };
    const Case cases[] = {
        {"a full disk", {FaultCall::Write, ENOSPC}, "writing "},
        {"a disk that fails the fsync", {FaultCall::Fsync, EIO}, "flushing to the disk"},
        {"a close that reports a lost write", {FaultCall::Close, EIO}, "closing "},
        {"a rename that fails", {FaultCall::Rename, EXDEV}, "cannot rename "},
    };
    const fs::path name = temporary.Path("kept.txt");
    const std::string old = "the old bytes\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(name, old);
        const auto outcome = KIV::Core::Testing::RunUnderFault(c.fault, [&](int report) {
            std::string why;
            const bool replaced = Replace(name, std::string(3000, 'n'), &why);
            KIV::Core::Testing::Report(report, std::string(replaced ? "replaced\n" : "refused\n") + why);
        });
        if (!outcome.ran) {
            GTEST_SKIP() << "no seccomp filter can be installed here";
        }
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.report.substr(0, 8), "refused\n");
        EXPECT_NE(outcome.report.find(c.why), std::string::npos) << outcome.report;
        EXPECT_NE(outcome.report.find(std::strerror(c.fault.error)), std::string::npos) << outcome.report;
        EXPECT_NE(outcome.report.find("kept.txt.tmp"), std::string::npos) << outcome.report;
        EXPECT_EQ(ReadFile(name), old);
        EXPECT_EQ(Entries(), std::vector<std::string>{"kept.txt"});
    }
}

TEST_F(ReplaceFileTest, WhatCannotBeWrittenAtAll)
{
    struct Case
    {
        const char* name;
        const char* directory;  // made where a file is named; null for none
        const char* file;       // the file replaced, in the folder
        const char* why;        // null: it is replaced
    };
    const std::string longest(NAME_MAX, 'n');
    const std::string tooLong(NAME_MAX + 1, 'n');
    const Case cases[] = {
        {"the file's name is taken by a folder", "kept.txt", "kept.txt", "cannot rename "},
        {"the folder does not exist", nullptr, "no/such/folder.txt", "cannot create "},
        {"a name longer than names can be", nullptr, tooLong.c_str(), "cannot "},
        {"a name as long as names can be, whose temporary file's is cut to fit", nullptr, longest.c_str(), nullptr},
        {"a folder at the fixed temporary name of earlier versions is in nobody's way", "kept.txt.tmp", "kept.txt",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temporary.Path("kept.txt"));
        fs::remove_all(temporary.Path("kept.txt.tmp"));
        WriteFile(temporary.Path("kept.txt"), "old");
        if (c.directory) {
            fs::remove(temporary.Path(c.directory));
            fs::create_directory(temporary.Path(c.directory));
        }
        std::string why;
        EXPECT_EQ(Replace(temporary.Path(c.file), "new", &why), c.why == nullptr);
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
        if (c.directory) {
            EXPECT_TRUE(fs::is_directory(temporary.Path(c.directory)));
        }
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"kept.txt", "kept.txt.tmp", longest}));
}
