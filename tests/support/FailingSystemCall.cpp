// SPDX-License-Identifier: MIT
#include "support/FailingSystemCall.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <vector>

namespace {

#if defined(__x86_64__)
// Makes one system call fail for the calling process through a seccomp filter written as a small
// BPF program. The program tests the architecture, then the call number and, if asked, the first
// argument. A failed test ends in the allow return right after it, and a call that passes them all
// reaches the error at the end.
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the filter names this machine's system call table"
#endif

sock_filter Statement(unsigned short code, unsigned value)
{
    return sock_filter{code, 0, 0, value};
}

// The branches count instructions to skip: 1, 0 jumps over the next return on a match and runs
// into it otherwise.
sock_filter Jump(unsigned short code, unsigned value, unsigned char ifTrue, unsigned char ifFalse)
{
    return sock_filter{code, ifTrue, ifFalse, value};
}

} // namespace

std::string FailSystemCall(long number, int error, int firstFd)
{
    const unsigned allow = SECCOMP_RET_ALLOW;
    const unsigned fail = SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
    std::vector<sock_filter> program{
        Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        Statement(BPF_RET | BPF_K, allow),
        Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 1, 0),
        Statement(BPF_RET | BPF_K, allow),
    };
    if (firstFd >= 0) {
        // The low half of the first argument (a descriptor is an int).
        program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)));
        // The comparison is unsigned, so a negative descriptor such as -1 counts as large and
        // fails too.
        program.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, static_cast<unsigned>(firstFd), 1, 0));
        program.push_back(Statement(BPF_RET | BPF_K, allow));
    }
    program.push_back(Statement(BPF_RET | BPF_K, fail));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Has to come first: without this flag the kernel refuses a filter from an unprivileged
    // process.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return std::string("cannot set no_new_privs: ") + std::strerror(errno);
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return std::string("cannot install the seccomp filter: ") + std::strerror(errno);
    return {};
}
