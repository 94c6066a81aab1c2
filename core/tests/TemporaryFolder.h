// A folder of a test's own under the temporary directory ($TMPDIR, else /tmp), removed with
// everything in it when the holder goes: at the end of a test, a fixture or the process, and
// so after a failed assertion too.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace KIV::Core::Testing
{

class TemporaryFolder
{
public:
    // `prefix` names the folder ("kiv-image" gives kiv-image-Ab12Cd); IsValid() is false when
    // it could not be made.
    explicit TemporaryFolder(const std::string& prefix)
    {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        const std::string pattern = (error ? std::filesystem::path("/tmp") : base) / (prefix + "-XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            root = name.data();
        }
    }
    ~TemporaryFolder()
    {
        if (!root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool IsValid() const { return !root.empty(); }
    const std::filesystem::path& Path() const { return root; }
    std::filesystem::path Path(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

}
