// SPDX-License-Identifier: MIT
#include "support/LoopMount.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The shutdown request XFS defines and ext4 takes under the same number, with its flag that
// leaves the log as it is on the device (neither header is part of the system's own).
constexpr unsigned long kGoingDown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t kNoLogFlush = 2;

// Returns the exit status of mkfs, 127 when none of the places tried could be executed, and -1
// when the fork or the wait failed or a signal ended the child.
int RunMkfs(LoopFileSystem kind, const std::string& image)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only stdout is silenced, so what mkfs says on stderr still shows in the test's output.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        if (kind == LoopFileSystem::Xfs) {
            // execlp returns only when it fails, so the loop moves on to the next place. The bare
            // name is looked up in PATH; the two sbin folders follow for a PATH that lacks them.
            for (const char* program : {"mkfs.xfs", "/usr/sbin/mkfs.xfs", "/sbin/mkfs.xfs"})
                ::execlp(program, program, "-q", "-f", "-m", "reflink=1", image.c_str(), static_cast<char*>(nullptr));
        } else {
            for (const char* program : {"mkfs.ext4", "/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"})
                ::execlp(program, program, "-q", "-F", image.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Reads errno, so it has to run before a close or another call that may overwrite it.
std::string Reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

// Name() reads m_kind, which works in this list because m_kind is declared, and so initialised,
// before the two paths. A step that fails leaves its reason in m_error and returns with m_mounted
// still false; nothing is thrown for it.
LoopMount::LoopMount(const std::string& folder, long long bytes, LoopFileSystem kind)
    : m_kind(kind), m_image(folder + "/" + Name() + ".img"), m_mountPoint(folder + "/" + Name())
{
    const int image = ::open(m_image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // ftruncate sets the size without writing data, so the default of 300 MiB takes up next to no
    // room until mkfs and the tests write to it.
    if (image < 0 || ::ftruncate(image, static_cast<off_t>(bytes)) != 0) {
        m_error = Reason("cannot make the image file");
        if (image >= 0)
            ::close(image);
        return;
    }
    ::close(image);
    const std::string mkfs = kind == LoopFileSystem::Xfs ? "mkfs.xfs" : "mkfs.ext4";
    if (const int status = RunMkfs(kind, m_image); status != 0) {
        m_error = status == 127
                      ? mkfs + " is missing: install " + (kind == LoopFileSystem::Xfs ? "xfsprogs" : "e2fsprogs") +
                            " (scripts/install-deps)"
                      : mkfs + " failed with status " + std::to_string(status);
        return;
    }
    if (::mkdir(m_mountPoint.c_str(), 0755) != 0) {
        m_error = Reason("cannot make the mount point");
        return;
    }
    Mount();
}

// Attaches the image to a free loop device and mounts that, for the constructor and again for
// Remount(). On failure m_error keeps the reason of the last attempt; on success it is cleared, so
// that a lost race in an earlier attempt leaves no trace.
bool LoopMount::Mount()
{
    const int image = ::open(m_image.c_str(), O_RDWR | O_CLOEXEC);
    if (image < 0) {
        m_error = Reason("cannot open the image file");
        return false;
    }
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        ::close(image);
        m_error = Reason("no loop devices (/dev/loop-control; run as root)");
        return false;
    }
    // Another process may take the free device first: try again with the next.
    for (int attempt = 0; attempt < 20 && !m_mounted; ++attempt) {
        // This names a free device but does not reserve it, so the open or the configure below can
        // still fail when another process was quicker.
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            m_error = Reason("no free loop device");
            break;
        }
        const std::string device = "/dev/loop" + std::to_string(number);
        const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) {
            m_error = Reason(("cannot open " + device).c_str());
            continue;
        }
        // The zeroed fields leave offset and size limit at 0, which maps the whole image file.
        // LOOP_CONFIGURE sets the file and the flags in one step.
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(image);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
            m_error = Reason(("cannot attach " + device).c_str());
            ::close(loop);
            continue;
        }
        if (::mount(device.c_str(), m_mountPoint.c_str(), Name(), 0, "") == 0) {
            m_mounted = true;
            m_error.clear();
        } else {
            // The message is built before the device is detached, while errno is still that of
            // mount. m_mounted stays false, so the next attempt follows.
            m_error = Reason(("cannot mount " + device + " (run as root)").c_str());
            ::ioctl(loop, LOOP_CLR_FD, 0);
        }
        // The mount holds the device from here; with autoclear it goes when unmounted.
        ::close(loop);
    }
    ::close(control);
    ::close(image);
    return m_mounted;
}

// m_mounted stays true afterwards: the file system is shut down but still sits on its mount point,
// and Remount() has to unmount it first.
std::string LoopMount::CutPower()
{
    if (!m_mounted)
        return "not mounted: " + m_error;
    // The ioctl needs a descriptor on the file system, and its root folder is there in any case.
    // It must be closed again, since an open one would make the plain unmount in Remount() fail as
    // busy.
    const int root = ::open(m_mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return Reason(("cannot open " + m_mountPoint).c_str());
    std::uint32_t flags = kNoLogFlush;
    const int result = ::ioctl(root, kGoingDown, &flags);
    const std::string error = result == 0 ? std::string() : Reason(("cannot shut down " + m_mountPoint).c_str());
    ::close(root);
    return error;
}

// A file the test still holds open on the mount makes the unmount fail; m_mounted then stays true
// and the old mount remains. When nothing is mounted, this goes straight to Mount().
std::string LoopMount::Remount()
{
    if (m_mounted) {
        if (::umount2(m_mountPoint.c_str(), 0) != 0)
            return Reason(("cannot unmount " + m_mountPoint).c_str());
        m_mounted = false;
    }
    return Mount() ? std::string() : m_error;
}

LoopMount::~LoopMount()
{
    // When the plain unmount fails, as with files still open, the lazy one takes the mount out of
    // the tree at once, so that the mount point can be removed.
    if (m_mounted && ::umount2(m_mountPoint.c_str(), 0) != 0)
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    ::rmdir(m_mountPoint.c_str());
    ::unlink(m_image.c_str());
}

std::string FillUp(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Reason(("cannot make " + path).c_str());
    off_t at = 0;
    // Each size is repeated until it no longer fits, then halved, from 64 MiB down to 4096 bytes.
    // With 100 MiB free, bookkeeping aside, that takes 64, 32 and 4 MiB in a few calls.
    for (off_t step = off_t{64} << 20; step >= 4096; step /= 2)
        while (::fallocate(fd, 0, at, step) == 0)
            at += step;
    const std::string block(4096, 'f');
    // Plain writes take what fallocate left over, and do all the work where the file system does
    // not support it. The first write that fails ends the loop.
    while (::pwrite(fd, block.data(), block.size(), at) > 0)
        at += 4096;
    ::fsync(fd);
    ::close(fd);
    return {};
}
