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

// The program's exit status, 127 when it cannot be started, -1 when it did not exit. What it
// prints goes nowhere; a FUSE daemon it leaves behind is no child of ours.
template <typename Exec> int RunQuietly(Exec exec)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // A daemon left behind keeps no file of the test's open.
        ::close_range(3, ~0U, 0);
        // execlp returns only on failure, so control comes back here when none of exec's paths
        // starts. _exit then ends the child without running the test process's exit handlers.
        exec();
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int RunMkfs(LoopFileSystem kind, const std::string& image)
{
    return RunQuietly([&] {
        switch (kind) {
        case LoopFileSystem::Xfs:
            // A name without a slash is looked up in PATH; the two full paths cover a PATH that
            // leaves out the sbin folders. A later one is tried only after the one before failed
            // to start.
            for (const char* program : {"mkfs.xfs", "/usr/sbin/mkfs.xfs", "/sbin/mkfs.xfs"})
                ::execlp(program, program, "-q", "-f", "-m", "reflink=1", image.c_str(), static_cast<char*>(nullptr));
            break;
        case LoopFileSystem::Ext4:
            for (const char* program : {"mkfs.ext4", "/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"})
                ::execlp(program, program, "-q", "-F", image.c_str(), static_cast<char*>(nullptr));
            break;
        case LoopFileSystem::Vfat:
            for (const char* program : {"mkfs.vfat", "/usr/sbin/mkfs.vfat", "/sbin/mkfs.vfat"})
                ::execlp(program, program, image.c_str(), static_cast<char*>(nullptr));
            break;
        }
    });
}

const char* MkfsName(LoopFileSystem kind)
{
    switch (kind) {
    case LoopFileSystem::Xfs:
        return "mkfs.xfs";
    case LoopFileSystem::Ext4:
        return "mkfs.ext4";
    case LoopFileSystem::Vfat:
        return "mkfs.vfat";
    }
    return "mkfs";
}

const char* PackageOf(LoopFileSystem kind)
{
    switch (kind) {
    case LoopFileSystem::Xfs:
        return "xfsprogs";
    case LoopFileSystem::Ext4:
        return "e2fsprogs";
    case LoopFileSystem::Vfat:
        return "dosfstools";
    }
    return "";
}

// Reads errno as it stands at the call, so it has to come before any close or other system call
// that may overwrite it.
std::string Reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

// Name() reads m_kind, so m_kind must stay declared before m_image and m_mountPoint. With folder
// /tmp/a and Ext4 the paths are /tmp/a/ext4.img and /tmp/a/ext4, so two mounts of one kind need
// different folders. A step that fails leaves its text in m_error and m_mounted false.
LoopMount::LoopMount(const std::string& folder, long long bytes, LoopFileSystem kind)
    : m_kind(kind), m_image(folder + "/" + Name() + ".img"), m_mountPoint(folder + "/" + Name())
{
    const int image = ::open(m_image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (image < 0 || ::ftruncate(image, static_cast<off_t>(bytes)) != 0) {
        m_error = Reason("cannot make the image file");
        if (image >= 0)
            ::close(image);
        return;
    }
    ::close(image);
    const std::string mkfs = MkfsName(kind);
    if (const int status = RunMkfs(kind, m_image); status != 0) {
        // 127 is RunQuietly's mark that no path could be started, so the text names the package to
        // install; another status, or -1 for a child ended by a signal, goes into the second text.
        m_error = status == 127 ? mkfs + " is missing: install " + PackageOf(kind) + " (scripts/install-deps)"
                                : mkfs + " failed with status " + std::to_string(status);
        return;
    }
    if (::mkdir(m_mountPoint.c_str(), 0755) != 0) {
        m_error = Reason("cannot make the mount point");
        return;
    }
    Mount();
}

const char* LoopMount::Name() const
{
    switch (m_kind) {
    case LoopFileSystem::Xfs:
        return "xfs";
    case LoopFileSystem::Ext4:
        return "ext4";
    case LoopFileSystem::Vfat:
        return "vfat";
    }
    return "";
}

// Shared by the constructor and Remount, which both call it with m_mounted false. Returns that
// flag; m_error holds the last failure, or is empty on success.
bool LoopMount::Mount()
{
    if (m_kind == LoopFileSystem::Vfat) {
        // fusefat mounts before it leaves its daemon behind, so the folder is ready once it exits.
        const int status = RunQuietly([&] {
            for (const char* program : {"fusefat", "/usr/bin/fusefat"})
                ::execlp(program, program, "-o", "rw+", m_image.c_str(), m_mountPoint.c_str(),
                         static_cast<char*>(nullptr));
        });
        m_mounted = status == 0;
        m_error = m_mounted ? std::string()
                  : status == 127
                      ? "fusefat is missing: install fusefat (scripts/install-deps)"
                      : "fusefat failed with status " + std::to_string(status) + " (/dev/fuse; run as root)";
        return m_mounted;
    }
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
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        // Without a number there is no device to try, so this ends the loop, while a failed open,
        // attach or mount goes on to the next of the 20 attempts.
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
            // The text is built before the device is detached, since that ioctl may change errno.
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

std::string LoopMount::CutPower()
{
    if (!m_mounted)
        return "not mounted: " + m_error;
    if (m_kind == LoopFileSystem::Vfat)
        return "FAT has no shutdown request";
    const int root = ::open(m_mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return Reason(("cannot open " + m_mountPoint).c_str());
    std::uint32_t flags = kNoLogFlush;
    const int result = ::ioctl(root, kGoingDown, &flags);
    // Built before the close, which could overwrite errno. m_mounted stays true: the file system
    // is shut down but still mounted, and Remount has to unmount it.
    const std::string error = result == 0 ? std::string() : Reason(("cannot shut down " + m_mountPoint).c_str());
    ::close(root);
    return error;
}

std::string LoopMount::Remount()
{
    if (m_mounted) {
        if (::umount2(m_mountPoint.c_str(), 0) != 0)
            return Reason(("cannot unmount " + m_mountPoint).c_str());
        // Must be cleared before Mount, whose loop for XFS and ext4 would otherwise not run and
        // would report success with nothing mounted. A failed unmount returns earlier with the
        // flag still set, so the destructor tries again.
        m_mounted = false;
    }
    return Mount() ? std::string() : m_error;
}

LoopMount::~LoopMount()
{
    // A plain unmount fails while a file in it is still open; the lazy detach then takes the mount
    // out of the folder tree at once, so that the folder can be removed.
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
    // Steps halve from 64 MiB down to 4 KiB, each repeated until it fails: 100 MiB of room goes as
    // 64, 32 and 4 MiB, leaving aside what the file system needs for itself.
    for (off_t step = off_t{64} << 20; step >= 4096; step /= 2)
        while (::fallocate(fd, 0, at, step) == 0)
            at += step;
    const std::string block(4096, 'f');
    // Goes on from where fallocate stopped until a write takes nothing. Where fallocate is not
    // supported, at is still 0 and this loop fills the file alone.
    while (::pwrite(fd, block.data(), block.size(), at) > 0)
        at += 4096;
    ::fsync(fd);
    ::close(fd);
    return {};
}
