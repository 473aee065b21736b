// SPDX-License-Identifier: MIT
#include "framework/AtomicFile.h"

#include "framework/CException.h"
#include "framework/ErrorText.h"
#include "framework/PrivateFile.h"
#include "framework/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Saves a file by writing a temporary one in the same folder and renaming it over the target, and
// reads whole files under a size bound. Until the rename the target is only examined, so a failed
// write leaves its bytes as they were. Failures leave as CException with an English and a Japanese
// text, built by Fail from an errno value or by TooLarge from a bound.
constexpr const char* kSaveTemporaryStem = ".foliotag-save-";

// Fail puts " failed: " after the English words and sets the Japanese ones between "ファイルの" and
// "に失敗しました", so both must be noun phrases that fit there.
struct Action {
    const char* english;
    const char* japanese;
};
constexpr Action kOpening{"opening", "オープン"};
constexpr Action kReading{"reading", "読み込み"};
constexpr Action kCreatingTemporary{"creating a temporary file in the folder", "フォルダへの一時ファイルの作成"};
constexpr Action kWriting{"writing", "書き込み"};
constexpr Action kSettingPermissions{"setting the permissions", "アクセス権の設定"};
constexpr Action kFlushing{"flushing to disk", "ディスクへの書き出し"};
constexpr Action kReplacing{"replacing the file", "ファイルの置き換え"};

// Takes the error as a value, so the callers' errno is captured before the string building here
// can change it.
[[noreturn]] void Fail(const std::string& path, const Action& action, int error)
{
    const bool missing = error == ENOENT;
    const bool denied = error == EACCES || error == EPERM;
    const bool full = error == ENOSPC || error == EFBIG || error == EDQUOT;
    const char* advice = missing  ? "check the name and the folder"
                         : denied ? "check the permissions"
                         : full   ? "free some disk space"
                                  : "check the file and its folder";
    const char* japaneseAdvice = missing  ? "名前とフォルダを確かめてください。"
                                 : denied ? "アクセス権を確かめてください。"
                                 : full   ? "ディスクの空きを増やしてください。"
                                          : "ファイルとフォルダを確かめてください。";
    throw CException::System(path,
                             std::string(action.english) + " failed: " + ErrorText(error) + " (code " +
                                 std::to_string(error) + "); " + advice,
                             error)
        .WithText(std::string("ファイルの") + action.japanese + "に失敗しました。\n ファイル＝" + path + " コード＝" +
                  std::to_string(error) + "\n" + japaneseAdvice);
}

// The temporary must share the target's folder, since a rename cannot cross file systems. "plan"
// gives ".", "/plan" gives "/" and "/a/plan" gives "/a".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void WriteFileAtomically(const std::string& linkOrPath, std::string_view bytes)
{
    // Saving through a symbolic link replaces the file it points to and keeps the link.
    std::string path = linkOrPath;
    struct stat link {};
    // lstat looks at the link itself, where stat would follow it and never report one.
    if (::lstat(linkOrPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // With a null buffer realpath allocates the result, which is why it is freed below.
        if (char* target = ::realpath(linkOrPath.c_str(), nullptr)) {
            path = target;
            std::free(target);
        }
    }
    mode_t mode = 0666;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists) {
        // The mask drops the file type and keeps the permission, set-ID and sticky bits, so the
        // replacement can carry the old file's mode.
        mode = existing.st_mode & 07777;
        // A file without its owner write bit is read-only, also to root: it is not replaced.
        if (S_ISREG(existing.st_mode) && !(existing.st_mode & S_IWUSR))
            throw CException::System(path, "the file is read-only (code " + std::to_string(EACCES) +
                                               "); make it writable or save under another name")
                .WithText("ファイルが読み取り専用のため保存できません。\n ファイル＝" + path + " コード＝" +
                          std::to_string(EACCES) + "\n書き込めるようにするか、別の名前で保存してください。");
    } else {
        // umask reports the current mask only by setting another, so the second call puts it back.
        // A mask of 022 turns 0666 into 0644 for a new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }

    // Saves killed before they finished leave hidden files that nothing holds any more.
    RemoveStalePrivateFiles(FolderOf(path), kSaveTemporaryStem);
    PrivateFile temporary;
    int error = 0;
    // Mode 0600 keeps the contents to the owner until the final mode is set below.
    if (!temporary.Create(FolderOf(path), kSaveTemporaryStem, 0600, error))
        Fail(path, kCreatingTemporary, error);
    const int fd = temporary.Fd();

    std::size_t written = 0;
    // write may accept fewer bytes than asked, so the loop goes on from what was taken; a signal
    // before any byte was written just repeats the call.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(path, kWriting, errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // Comes after the last write, because writing can clear set-ID bits, and before the sync, so
    // that the mode is flushed with the data.
    if (const int failed = SetFileBits(fd, mode); failed != 0)
        Fail(path, kSettingPermissions, failed);
    // Must precede the rename: otherwise a power cut could leave the final name on a file whose
    // data never reached the disk.
    if (::fsync(fd) != 0)
        Fail(path, kFlushing, errno);
    // Publish puts the folder on disk after the rename, so the new name survives a power cut.
    if (!temporary.Publish(path, error))
        Fail(path, kReplacing, error);
    // The data reached the disk with the sync before the rename and the file is in place: a
    // close that reports a failure now (a network file system's late error) changes neither.
    static_cast<void>(temporary.Close(error));
}

namespace {

// The size is the one stat gave or, when the file proved longer while being read, the bytes
// counted up to the block that broke the bound.
[[noreturn]] void TooLarge(const std::string& path, const FileBound& bound, std::uint64_t size)
{
    throw CException(path + ": " + std::to_string(size) + " bytes is more than " + bound.english + " holds (at most " +
                         std::to_string(bound.largest) + " bytes), so it is not one; check the name",
                     path, std::nullopt, ErrorKind::Resource)
        .WithText(std::string("ファイルが大きすぎます (") + std::to_string(size) + " バイト。" + bound.japanese +
                  "は最大 " + std::to_string(bound.largest) + " バイトです)。\n ファイル＝" + path +
                  "\nファイル名を確かめてください。");
}

} // namespace

std::string ReadWholeFile(const std::string& path)
{
    return ReadWholeFile(path, FileBound{});
}

std::string ReadWholeFile(const std::string& path, const FileBound& bound)
{
    // O_NONBLOCK keeps the open from waiting for a writer on a named pipe, which the regular-file
    // test then refuses. O_NOCTTY keeps a terminal from becoming the controlling one.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.IsOpen())
        Fail(path, kOpening, errno);
    struct stat st {};
    // Examines the open descriptor, so the file tested is the file read. A folder opens read-only
    // without error and is caught here.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        Fail(path, kOpening, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > bound.largest)
        TooLarge(path, bound, size);
    std::string data;
    // The size only sets the reservation; the loop reads to the end, as the file may have grown or
    // shrunk since.
    data.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(path, kReading, errno);
        }
        if (n == 0)
            break;
        // The data never exceeds the bound, so the subtraction cannot wrap. With a bound of 100
        // and 90 bytes held, a block of 10 is taken and one of 11 refused.
        if (static_cast<std::uint64_t>(n) > bound.largest - data.size())
            TooLarge(path, bound, data.size() + static_cast<std::uint64_t>(n));
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// Checks the size without opening the file. A path that cannot be examined, or is no regular file,
// passes without an error.
void RefuseLargerFile(const std::string& path, const FileBound& bound)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > bound.largest)
        TooLarge(path, bound, static_cast<std::uint64_t>(st.st_size));
}
