// Runs a piece of code in a child process whose file system calls fail, or kill it, the way a
// full disk, a failing device or a crash at that moment would. A seccomp filter installed in
// the child (the test process itself is left alone) answers the chosen system call on every
// file but the standard streams and a report pipe with an error number, or ends the process
// right there, before the call does anything. The child writes what the test should see to
// the report pipe, which the parent reads back with the way the child ended.
//
//     const ChildOutcome outcome = RunUnderFault({FaultCall::Write, ENOSPC}, [](int report) {
//         ...the code under test..., then write(report, ...);
//     });
//     if (!outcome.ran) GTEST_SKIP() << "no seccomp here";
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KIV::Core::Testing
{

enum class FaultCall
{
    Write,   // write, pwrite64, writev, pwritev: what stdio's fwrite and fflush come down to
    Fsync,   // fsync and fdatasync
    Close,   // close: where a network file system reports a write it could not make
    Rename,  // rename, renameat, renameat2
};

struct Fault
{
    FaultCall call = FaultCall::Write;
    int error = 0;  // the error number the call returns; 0 kills the process at the call
};

struct ChildOutcome
{
    bool ran = false;     // false when no child could be made or filtered (the test skips)
    bool killed = false;  // ended by the filter at the faulty call
    int exitCode = -1;    // when it ended by itself
    std::string report;   // all the child wrote to its report pipe
};

// Writes the whole text to the report pipe (the filter lets this one descriptor through).
inline void Report(int report, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(report, text.data() + done, text.size() - done);
        if (count <= 0) {
            return;
        }
        done += size_t(count);
    }
}

namespace Detail
{

#if defined(__x86_64__)
constexpr unsigned FAULT_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned FAULT_ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned FAULT_ARCH = 0;
#endif

inline std::vector<unsigned> CallNumbers(FaultCall call)
{
    switch (call) {
    case FaultCall::Write:
        return {__NR_write, __NR_pwrite64, __NR_writev, __NR_pwritev};
    case FaultCall::Fsync:
        return {__NR_fsync, __NR_fdatasync};
    case FaultCall::Close:
        return {__NR_close};
    case FaultCall::Rename:
#ifdef __NR_rename
        return {__NR_rename, __NR_renameat, __NR_renameat2};
#else
        return {__NR_renameat, __NR_renameat2};
#endif
    }
    return {};
}

inline bool InstallFilter(const Fault& fault, int report)
{
    if (FAULT_ARCH == 0) {
        return false;
    }
    const std::vector<unsigned> numbers = CallNumbers(fault.call);
    const unsigned action =
        fault.error == 0 ? SECCOMP_RET_KILL_PROCESS : SECCOMP_RET_ERRNO | (unsigned(fault.error) & SECCOMP_RET_DATA);
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FAULT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
    };
    const unsigned n = unsigned(numbers.size());
    for (unsigned i = 0; i < n; ++i) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, numbers[i], (unsigned char)(n - i), 0));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    if (fault.call == FaultCall::Rename) {
        program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    } else {
        if (fault.call == FaultCall::Write) {
            // The undefined-behaviour sanitizer tells whether an object's vtable can be read
            // by writing its 16-byte prefix to a pipe of its own, and stops the process when
            // that write fails with anything but EFAULT: writes of exactly 16 bytes pass.
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 16, 0, 1));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        }
        // Calls on a descriptor: the standard streams and the report pipe are left alone.
        // The low half of the first argument is the descriptor on these little-endian machines.
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 2, 0, 2));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(report), 1, 0));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}

// Runs body(report) in a forked child under the fault and waits for it. The child never
// returns into the test: it ends with _exit (no atexit handlers, no flushed stdio buffers of
// the parent's), and an alarm ends a child that hangs.
inline ChildOutcome RunUnderFault(const Fault& fault, const std::function<void(int report)>& body)
{
    const int NO_FILTER = 97;
    ChildOutcome outcome;
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return outcome;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return outcome;
    }
    if (child == 0) {
        ::close(pipe[0]);
        ::alarm(30);
        const rlimit noCore = {0, 0};  // a process killed by the filter would dump core
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (!Detail::InstallFilter(fault, pipe[1])) {
            ::_exit(NO_FILTER);
        }
        body(pipe[1]);
        ::_exit(0);
    }
    ::close(pipe[1]);
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(pipe[0], buffer, sizeof(buffer))) != 0) {
        if (count < 0 && errno != EINTR) {
            break;
        }
        if (count > 0) {
            outcome.report.append(buffer, size_t(count));
        }
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == NO_FILTER) {
        return outcome;
    }
    outcome.ran = true;
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}
