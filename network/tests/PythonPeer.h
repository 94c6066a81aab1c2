// A server written in Python, run by a test as a peer of its own: the script binds a port of
// its choosing on 127.0.0.1 and prints it as its first line; the peer is killed, and waited
// for, when the holder goes.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace KIV::Network::Testing
{

class PythonPeer
{
public:
    // The script is given to Debian's python3 (/usr/bin/python3, what CI installs, not one a
    // user put first on the PATH) on its command line, so nothing is left on disk. `port`
    // stays 0 when python3 could not start or printed no port.
    explicit PythonPeer(const char* script)
    {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl("/usr/bin/python3", "python3", "-c", script, static_cast<char*>(nullptr));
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
    // SIGKILL, not SIGTERM: a handler may be asleep in a reply that hangs on purpose.
    ~PythonPeer()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    // "http://127.0.0.1:<port>" followed by `rest`.
    std::string Url(const std::string& rest) const { return "http://127.0.0.1:" + std::to_string(port) + rest; }

    int port = 0;

private:
    pid_t pid = -1;
};

}
