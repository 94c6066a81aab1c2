// Replacing a file through a temporary file beside it: on real files in a fresh folder, with
// each step of the replacement failing in turn (a seccomp filter in a child process makes the
// write, the fsync, the close or the rename fail as a full or failing disk would).
#include "system/FileUtilities.h"

#include "core/tests/SyscallFault.h"
#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

TEST_F(ReplaceFileTest, ATemporaryFileLeftByACrashIsWrittenOver)
{
    WriteFile(temporary.Path("a.txt"), "old");
    WriteFile(temporary.Path("a.txt.tmp"), std::string(5000, 'x'));
    EXPECT_TRUE(Replace(temporary.Path("a.txt"), "new"));
    EXPECT_EQ(ReadFile(temporary.Path("a.txt")), "new");
    EXPECT_FALSE(fs::exists(temporary.Path("a.txt.tmp")));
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
        const char* directory;  // made where a file is named
        const char* why;
    };
    const Case cases[] = {
        {"the temporary file's name is taken by a folder", "kept.txt.tmp", "cannot create "},
        {"the file's name is taken by a folder", "kept.txt", "cannot rename "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temporary.Path("kept.txt"));
        fs::remove_all(temporary.Path("kept.txt.tmp"));
        WriteFile(temporary.Path("kept.txt"), "old");
        fs::remove(temporary.Path(c.directory));
        fs::create_directory(temporary.Path(c.directory));
        std::string why;
        EXPECT_FALSE(Replace(temporary.Path("kept.txt"), "new", &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_TRUE(fs::is_directory(temporary.Path(c.directory)));
    }
    EXPECT_FALSE(Replace(temporary.Path("no") / "such" / "folder.txt", "x"));
}
