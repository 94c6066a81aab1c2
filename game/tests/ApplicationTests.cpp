// The application's per-user folder and the player's profile in it.
#include "game/Application.h"

#include "game/score/ScoreStatistics.h"

#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "system/OSLayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

using KIV::Core::String;

namespace
{

// Gives each test a private data folder by pointing XDG_DATA_HOME into a temporary one, so the
// profile read and replaced here isn't the one in the player's own folder. The environment and the
// player's name are shared by the whole process, so SetUp resets both and TearDown puts the
// environment back.
class ApplicationProfile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.IsValid());
        root = temporary.Path();
        // The values are copied into strings because getenv's pointers may not outlive the setenv
        // calls. The flags are kept apart since a variable set to "" and one not set would
        // otherwise look the same.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        savedXdg = xdg ? xdg : "";
        savedHome = home ? home : "";
        hadXdg = xdg != nullptr;
        hadHome = home != nullptr;
        // Deeper than any folder that exists, as on a fresh machine.
        setenv("XDG_DATA_HOME", (root / "fresh" / "share").c_str(), 1);
        // Must follow the setenv: the folder is worked out from the environment as it stands at
        // this call. The name is then cleared so that none is carried over from an earlier test.
        Application::CreateUserFolder();
        ScoreStatistics::SetPlayerName(String());
    }

    void TearDown() override
    {
        hadXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
        hadHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
    }

    // Spelled out here instead of asked of Application, so a wrong folder shows up as a failure.
    // It holds only for the XDG_DATA_HOME of SetUp; a test that changes the variable needs its own
    // path.
    std::filesystem::path Profile() const { return root / "fresh" / "share" / "PrairieSettler" / "profile.txt"; }

    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before a test loads it. Opening it also truncates what was there.
    void WriteProfile(const std::string& bytes) const { std::ofstream(Profile(), std::ios::binary) << bytes; }

    std::string ReadProfile() const
    {
        std::ifstream in(Profile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Built from the length and not from the terminator, so the comparison covers every byte of
    // the name.
    static std::string Name()
    {
        const String& name = ScoreStatistics::GetPlayerName();
        return std::string(name.CString(), name.Length());
    }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-profile"};
    std::filesystem::path root;
    std::string savedXdg;
    std::string savedHome;
    bool hadXdg = false;
    bool hadHome = false;
};

}

TEST_F(ApplicationProfile, UsageExample)
{
    EXPECT_FALSE(Application::LoadProfile());  // a first start: no profile yet

    ScoreStatistics::SetPlayerName(String("Ann Lee"));
    Application::SaveProfile();
    EXPECT_EQ(ReadProfile(), "Ann Lee");  // raw bytes, no line end

    // Cleared first, so the name found afterwards can only have come from the file.
    ScoreStatistics::SetPlayerName(String());
    EXPECT_TRUE(Application::LoadProfile());
    EXPECT_EQ(Name(), "Ann Lee");
}

TEST_F(ApplicationProfile, TheUserFolderIsMadeWithItsParents)
{
    EXPECT_STREQ(Application::GetUserFolder().CString(), ((root / "fresh" / "share" / "PrairieSettler").string() + "/").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(root / "fresh" / "share" / "PrairieSettler"));

    // Without XDG_DATA_HOME the folder is under the home's .local/share, which may not exist.
    unsetenv("XDG_DATA_HOME");
    // This home doesn't exist yet either, so four levels have to be made: home, .local, share and
    // PrairieSettler.
    setenv("HOME", (root / "home").c_str(), 1);
    Application::CreateUserFolder();
    EXPECT_STREQ(Application::GetUserFolder().CString(),
                 ((root / "home" / ".local" / "share" / "PrairieSettler").string() + "/").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(root / "home" / ".local" / "share" / "PrairieSettler"));

    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    setenv("XDG_DATA_HOME", "relative/share", 1);
    // HOME still names the folder above, so falling back gives the same path, this time with the
    // folder already there.
    Application::CreateUserFolder();
    EXPECT_STREQ(Application::GetUserFolder().CString(),
                 ((root / "home" / ".local" / "share" / "PrairieSettler").string() + "/").c_str());
}

TEST_F(ApplicationProfile, ProfileContents)
{
    struct Case
    {
        const char* name;
        std::string file;
        std::string expected;
    };
    // The load keeps at most 1,024 bytes and still succeeds when it cuts: 1,024 times 'b' and
    // "cdef" are 1,028 bytes, of which the last four are dropped.
    const Case cases[] = {
        {"an empty file gives an empty name", "", ""},
        {"bytes are kept as they are, line ends too", "Ann\r\nLee \n", "Ann\r\nLee \n"},
        {"bytes that are not text", std::string("\xff\xfe\x01z", 4), std::string("\xff\xfe\x01z", 4)},
        {"exactly the limit", std::string(1024, 'a'), std::string(1024, 'a')},
        {"only the first 1,024 bytes of a longer file", std::string(1024, 'b') + "cdef", std::string(1024, 'b')},
        {"a file far too big for a name", std::string(1 << 20, 'x'), std::string(1024, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfile(c.file);
        // A name to be replaced: without it, the empty file's case would pass even if the load
        // left the name alone.
        ScoreStatistics::SetPlayerName(String("before"));
        EXPECT_TRUE(Application::LoadProfile());
        EXPECT_EQ(Name(), c.expected);
    }
}

TEST_F(ApplicationProfile, SavingReplacesTheWholeFile)
{
    // Longer than the new name, so a save that only wrote over the start would leave 1,998 bytes
    // of 'z' behind "Bo".
    WriteProfile(std::string(2000, 'z'));
    ScoreStatistics::SetPlayerName(String("Bo"));
    Application::SaveProfile();
    EXPECT_EQ(ReadProfile(), "Bo");
    ScoreStatistics::SetPlayerName(String());
    Application::SaveProfile();
    EXPECT_EQ(ReadProfile(), "");
    EXPECT_TRUE(Application::LoadProfile());  // an empty profile still counts as a profile
    EXPECT_EQ(Name(), "");
}

TEST_F(ApplicationProfile, AProfileThatCannotBeReadMeansNoProfile)
{
    // A folder where the file should be: the open fails, the name stays as it was.
    std::filesystem::create_directory(Profile());
    ScoreStatistics::SetPlayerName(String("kept"));
    EXPECT_FALSE(Application::LoadProfile());
    EXPECT_EQ(Name(), "kept");
    // Capturing starts after the failed load, so the single line expected below belongs to the
    // save.
    KIV::Core::Testing::LogCapture log;
    EXPECT_FALSE(Application::SaveProfile());  // nothing can be renamed over a folder
    EXPECT_TRUE(std::filesystem::is_directory(Profile()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("Cannot save the player's name"), std::string::npos) << log.lines[0].text;
    // A save that fails must not leave its temporary file beside the profile.
    EXPECT_FALSE(std::filesystem::exists(Profile().string() + ".tmp"));
}

// Every file under the test's folder with its bytes.
static std::map<std::string, std::string> Snapshot(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string bytes;
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Folders get a marker so that they differ from empty files in the comparison.
        files[entry.path().string()] = entry.is_directory() ? "<folder>" : bytes;
    }
    return files;
}

// The folder is a name, not a URL: "?" would start a query (and "notes?1" read and replace
// "notes"), "|" would be read as a drive's ":", "#" and "%" are URL syntax too.
TEST_F(ApplicationProfile, FolderNamesAreTakenAsTheyStand)
{
    const char* const names[] = {"notes?1", "a|b", "hash#tag", "per%20cent", "all?of|them#at%41once"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Each name starts from an empty folder, so nothing made for the one before can count.
        std::filesystem::remove_all(root / "data");
        std::filesystem::create_directories(root / "data");
        // What a misreading would reach instead.
        for (const char* decoy : {"notes", "a:b", "hash", "per cent", "all"}) {
            std::ofstream(root / "data" / decoy, std::ios::binary) << "not the profile";
        }
        const std::filesystem::path folder = root / "data" / name / "PrairieSettler";
        setenv("XDG_DATA_HOME", (root / "data" / name).c_str(), 1);
        Application::CreateUserFolder();
        EXPECT_EQ(std::string(Application::GetUserFolder().CString()), folder.string() + "/");
        // Taken after the folder is made and before the save: the one difference allowed is the
        // new profile, so a changed decoy or a leftover temporary file fails the test.
        std::map<std::string, std::string> expected = Snapshot(root / "data");
        expected[(folder / "profile.txt").string()] = "Ann Lee";

        ScoreStatistics::SetPlayerName(String("Ann Lee"));
        EXPECT_TRUE(Application::SaveProfile());
        EXPECT_EQ(Snapshot(root / "data"), expected);
        ScoreStatistics::SetPlayerName(String());
        EXPECT_TRUE(Application::LoadProfile());
        EXPECT_EQ(Name(), "Ann Lee");
    }
}

// The log file is in the working directory, so it can tell that the user folder was not made.
TEST_F(ApplicationProfile, AUserFolderThatCannotBeMadeIsInTheLogFile)
{
    std::ofstream(root / "plain-file") << "a file, so no folder can be made under it";
    setenv("XDG_DATA_HOME", (root / "plain-file" / "share").c_str(), 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    // The log opens in the working directory, so this has to come before StartLog. It holds for
    // the whole process and is put back before anything is checked.
    std::filesystem::current_path(root);
    Application::StartLog();
    // Stopped before the file is read, so that the log is complete.
    Application::StopLog();
    std::filesystem::current_path(previous);
    std::ifstream in(root / "RELPRST.log", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Cannot create the user folder " + (root / "plain-file" / "share" / "PrairieSettler").string()),
              std::string::npos)
        << log;
}
