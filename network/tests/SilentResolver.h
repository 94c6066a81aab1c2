// A name server that never answers, for tests of code that must not wait for one: a child
// process enters a network and mount namespace of its own, brings its loopback up, binds a
// UDP socket on 127.0.0.1:53 that takes every query and answers none, mounts a resolv.conf
// naming it (with the resolver's longest time-outs) over /etc/resolv.conf, and runs the
// test's body there. The parent waits for the child and fails the test when the body failed;
// where namespaces cannot be made, the test is skipped.
//
//     RunWithSilentResolver([](SilentResolver& resolver) {
//         ... look up SILENT_NAME; resolver.WaitForQuery() says the query went out ...
//     });
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace KIV::Network::Testing
{

// In no hosts file: only the silent name server is asked.
inline const char* const SILENT_NAME = "scores.relprst.test";

class SilentResolver
{
public:
    explicit SilentResolver(int handle) : socket(handle) {}

    // True once a query has reached the server (it stays unanswered), within the time.
    bool WaitForQuery(int milliseconds = 10000) const
    {
        pollfd entry = {socket, POLLIN, 0};
        return poll(&entry, 1, milliseconds) == 1;
    }

private:
    int socket = -1;
};

namespace SilentResolverDetail
{

// Exit codes of the child beside 0 (passed) and 1 (failed).
const int CANNOT_ISOLATE = 77;

inline std::string Isolate(int& server)
{
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return std::string("unshare: ") + std::strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("making / private: ") + std::strerror(errno);
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request = {};
    std::strcpy(request.ifr_name, "lo");
    const bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(control, SIOCSIFFLAGS, &request) == 0);
    if (control >= 0) {
        close(control);
    }
    if (!up) {
        return std::string("bringing up lo: ") + std::strerror(errno);
    }
    server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        return std::string("binding 127.0.0.1:53: ") + std::strerror(errno);
    }
    char path[] = "/tmp/silent-resolv-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) {
        return std::string("mkstemp: ") + std::strerror(errno);
    }
    const std::string text = "nameserver 127.0.0.1\noptions timeout:10 attempts:2\n";
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    const bool mounted = written && mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    const int error = errno;
    unlink(path);  // the mount keeps the file
    if (!mounted) {
        return std::string("mounting resolv.conf: ") + std::strerror(error);
    }
    return std::string();
}

}

// Whether namespaces for a silent name server can be made here; why not, when they cannot.
// For tests that enter them in a process of their own (Isolate before an exec).
inline bool CanIsolate(std::string& why)
{
    int report[2];
    if (pipe(report) != 0) {
        why = "no pipe";
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        int server = -1;
        const std::string problem = SilentResolverDetail::Isolate(server);
        const bool written = write(report[1], problem.data(), problem.size()) == static_cast<ssize_t>(problem.size());
        _exit(problem.empty() && written ? 0 : 1);
    }
    close(report[1]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        close(report[0]);
        why = "no child process";
        return false;
    }
    char text[512] = {};
    const ssize_t length = read(report[0], text, sizeof(text) - 1);
    close(report[0]);
    why.assign(text, length > 0 ? static_cast<size_t>(length) : 0u);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the body in a forked child inside the namespaces (see the top of the file). The body
// reports with the usual EXPECT and ASSERT macros; the child's result decides the test's.
inline void RunWithSilentResolver(const std::function<void(SilentResolver&)>& body, int seconds = 120)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        int server = -1;
        const std::string problem = SilentResolverDetail::Isolate(server);
        if (!problem.empty()) {
            if (write(report[1], problem.data(), problem.size()) < 0) {
                _exit(1);
            }
            _exit(SilentResolverDetail::CANNOT_ISOLATE);
        }
        SilentResolver resolver(server);
        body(resolver);
        std::fflush(nullptr);
        // Straight out: a lookup still waiting for the silent server must not hold the child,
        // and the parent's exit handlers are not the child's to run.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        close(report[0]);
        FAIL() << "the test's body did not end within " << seconds << " s";
    }
    char text[512] = {};
    const ssize_t length = read(report[0], text, sizeof(text) - 1);
    close(report[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "the test's body ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) == SilentResolverDetail::CANNOT_ISOLATE) {
        GTEST_SKIP() << "no network and mount namespace for a silent name server here ("
                     << std::string(text, length > 0 ? static_cast<size_t>(length) : 0u) << ")";
    }
    const int code = WEXITSTATUS(status);
    EXPECT_EQ(code, 0) << "the test's body failed in its namespace (its failures are above)";
}

}
