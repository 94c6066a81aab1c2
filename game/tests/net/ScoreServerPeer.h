// The test score server (score-server.py beside this file) run as a peer of a test: on a
// free port of 127.0.0.1, with its score store and its capture of every request in a folder
// of the test's own. The server is killed, and waited for, when the holder goes.
#pragma once

#include "core/tests/TemporaryFolder.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace RELPRSTTesting
{

class ScoreServerPeer
{
public:
    // `mode` is one of the script's --mode values. `port` stays 0 when it did not start.
    explicit ScoreServerPeer(const std::string& mode = "normal")
    {
        if (!folder.IsValid()) {
            return;
        }
        std::filesystem::create_directories(folder.Path("capture"));
        const std::string store = folder.Path("scores.json").string();
        const std::string capture = folder.Path("capture").string();
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("python3", "python3", RELPRST_SCORE_SERVER_SCRIPT, "--port", "0", "--store", store.c_str(), "--capture",
                   capture.c_str(), "--mode", mode.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (pid < 0) {
            close(out[0]);
            return;
        }
        FILE* reader = fdopen(out[0], "r");
        if (reader == nullptr) {
            close(out[0]);
            return;
        }
        if (std::fscanf(reader, "%d", &port) != 1) {
            port = 0;
        }
        std::fclose(reader);
    }
    // SIGKILL: a handler may be asleep in an answer that never comes, on purpose.
    ~ScoreServerPeer()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ScoreServerPeer(const ScoreServerPeer&) = delete;
    ScoreServerPeer& operator=(const ScoreServerPeer&) = delete;

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    // Waits for the server to have taken in its n-th request (from 1); never used to let
    // time pass.
    bool WaitForRequest(int n, double seconds = 10.0) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!std::filesystem::exists(File(n, ".head"))) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    int CountRequests() const
    {
        int n = 0;
        while (std::filesystem::exists(File(n + 1, ".head"))) {
            ++n;
        }
        return n;
    }

    // The n-th request's bytes as the server read them, and why it refused it ("" when it
    // did not).
    std::string Head(int n) const { return Read(File(n, ".head")); }
    std::string Body(int n) const { return Read(File(n, ".body")); }
    std::string Fault(int n) const { return Read(File(n, ".fault")); }
    std::string Store() const { return Read(folder.Path("scores.json")); }

    int port = 0;

private:
    std::filesystem::path File(int n, const char* suffix) const
    {
        return folder.Path("capture") / ("request-" + std::to_string(n) + suffix);
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    KIV::Core::Testing::TemporaryFolder folder{"relprst-scores"};
    pid_t pid = -1;
};

}
