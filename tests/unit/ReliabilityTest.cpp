// SPDX-License-Identifier: MIT
// Source files are only ever read: a plan open and a Run over read-only sources leave their
// bytes, times and permissions as they were, and no source is even opened for writing (the
// kernel's file events say so, which holds for root too). Pages that name a folder, a FIFO, a
// device or a symlink loop give undetermined pages without blocking, and Run reports each of
// them and goes on.

#include "framework/ScriptedHost.h"
#include "framework/SystemReason.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/RunMessages.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/InChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every event but reading on the watched files: a write, an open for writing (reported when
// it closes, written or not), a change of times or permissions, a removal or a move.
class WriteWatch {
public:
    explicit WriteWatch(const std::vector<std::string>& paths) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const std::string& path : paths)
            m_names[::inotify_add_watch(m_fd, path.c_str(),
                                        IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF)] = path;
    }
    ~WriteWatch() { ::close(m_fd); }
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    bool Watching() const { return m_fd >= 0 && m_names.count(-1) == 0; }

    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                events.push_back(m_names.at(e->wd) + " event " + std::to_string(e->mask));
                p += sizeof(inotify_event) + e->len;
            }
        return events;
    }

private:
    int m_fd;
    std::map<int, std::string> m_names;
};

struct FileState {
    std::string bytes;
    timespec modified{};
    mode_t mode = 0;

    static FileState Of(const std::string& path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return {ReadFile(path), st.st_mtim, st.st_mode};
    }
    bool operator==(const FileState& o) const
    {
        return bytes == o.bytes && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               mode == o.mode;
    }
};

std::string CopyFailed(const std::string& source, const std::string& destination, int code)
{
    return "ファイルのコピーに失敗しました。\n 元ファイル＝" + source + "\n 先ファイル＝" + destination + " コード＝" +
           std::to_string(code) + "\n 理由＝" + SystemReason(code);
}

void ScriptRun(ScriptedHost& host, const std::string& folder)
{
    host.dialogs.push_back({{{1000, folder}, {1003, "P"}}, {}, {}, IDOK});
}

TEST(Reliability, ReadOnlySourcesAreNeverOpenedForWriting)
{
    TempDir dir;
    const std::string sources = dir.File("sources");
    const std::string out = dir.File("out");
    std::filesystem::create_directory(sources);
    std::filesystem::create_directory(out);
    std::vector<std::string> paths;
    for (const auto& [name, encoding] : {std::pair{"a.eps", 1}, std::pair{"b.eps", 1}, std::pair{"ascii.eps", 2}}) {
        paths.push_back(sources + "/" + name);
        EpsRecipe recipe;
        recipe.encoding = encoding;
        WriteFile(paths.back(), BuildEps(recipe).bytes);
        ASSERT_EQ(::chmod(paths.back().c_str(), 0444), 0);
    }
    ASSERT_EQ(::chmod(sources.c_str(), 0555), 0);

    // A plan that names them, saved and opened again: the open analyses every page.
    ScriptedHost host;
    {
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        for (std::size_t i = 0; i < paths.size(); ++i)
            doc.m_pages[i + 2]->m_sourcePath = paths[i];
        doc.OnSaveDocument(dir.File("book.dai"));
    }
    std::vector<FileState> before;
    for (const std::string& path : paths)
        before.push_back(FileState::Of(path));
    const WriteWatch watch(paths);
    ASSERT_TRUE(watch.Watching());
    {
        // The watch sees an open for writing even when nothing is written.
        const std::string probe = dir.File("probe");
        WriteFile(probe, "x");
        const WriteWatch probeWatch({probe});
        ::close(::open(probe.c_str(), O_WRONLY));
        ASSERT_FALSE(probeWatch.Events().empty());
    }

    CFoliotagDoc doc(host);
    doc.OnOpenDocument(dir.File("book.dai"));
    EXPECT_EQ(doc.m_pages[2]->m_widthPixels, 64); // read-only is enough to read
    const auto rows = RefreshRows(doc);
    EXPECT_TRUE(rows[2].processable);
    EXPECT_FALSE(rows[4].processable);
    ScriptRun(host, out);
    RunNumbering(doc);

    EXPECT_EQ(watch.Events(), std::vector<std::string>{});
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(FileState::Of(paths[i]) == before[i]) << paths[i] << " changed";
    // The copies are numbered while they are private and writable, and published with their
    // sources' read-only bits; the page that cannot be numbered is copied as its source is.
    const std::string p3 = out + "/P003.eps", p4 = out + "/P004.eps", p5 = out + "/P005.eps";
    EXPECT_EQ(host.messages, (std::vector<std::string>{"処理できない形式です。コピーだけ行いました。\n 元ファイル＝" +
                                                       paths[2] + "\n 先ファイル＝" + p5}));
    for (const std::string& numbered : {p3, p4}) {
        EXPECT_NE(ReadFile(numbered), before[0].bytes) << numbered;
        EXPECT_EQ(ReadFile(numbered).size(), before[0].bytes.size()) << numbered;
        EXPECT_EQ(std::filesystem::status(numbered).permissions(), std::filesystem::perms(0444)) << numbered;
    }
    EXPECT_EQ(ReadFile(p5), before[2].bytes);
    EXPECT_EQ(std::filesystem::status(p5).permissions(), std::filesystem::perms(0444));
    EXPECT_TRUE(doc.IsModified());
}

TEST(Reliability, PagesNamingAFolderFifoDeviceOrSymlinkLoopNeitherBlockNorStopTheRun)
{
    TempDir dir;
    const std::string good = dir.File("good.eps");
    const std::string bytes = BuildEps({}).bytes;
    WriteFile(good, bytes);
    const std::string folder = dir.File("a-folder.eps");
    std::filesystem::create_directory(folder);
    const std::string fifo = dir.File("fifo.eps");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string loop = dir.File("loop.eps");
    std::filesystem::create_symlink(dir.File("loop-back.eps"), loop);
    std::filesystem::create_symlink(loop, dir.File("loop-back.eps"));
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);

    struct Page {
        std::string path;
        int copyError;
    };
    const std::vector<Page> pages{{folder, EISDIR}, {fifo, EINVAL}, {"/dev/zero", EINVAL}, {loop, ELOOP}, {good, 0}};
    {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        for (std::size_t i = 0; i < pages.size(); ++i)
            doc.m_pages[i]->m_sourcePath = pages[i].path;
        doc.OnSaveDocument(dir.File("book.dai"));
    }

    EXPECT_EQ(InChild([&] {
                  std::string report;
                  auto expect = [&](bool ok, const std::string& what) {
                      if (!ok)
                          report += what + "; ";
                  };
                  ScriptedHost host;
                  CFoliotagDoc doc(host);
                  doc.OnOpenDocument(dir.File("book.dai"));
                  const auto rows = RefreshRows(doc);
                  for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
                      const PageRecord& p = *doc.m_pages[i];
                      expect(p.m_newlineKind == -1 && p.m_widthPixels == -1 && p.m_dpi == -1 && p.m_colorKind == -1 &&
                                 p.m_encoding == -1 && p.m_widthInches == -1.0f && p.m_creator.empty(),
                             pages[i].path + " is not undetermined");
                      expect(!rows[i].processable, pages[i].path + " is processable");
                  }
                  expect(rows[4].processable, "the good page is not processable");
                  ScriptRun(host, out);
                  RunNumbering(doc);
                  std::vector<std::string> expected;
                  for (std::size_t i = 0; i + 1 < pages.size(); ++i)
                      expected.push_back(
                          CopyFailed(pages[i].path, out + "/P00" + std::to_string(i + 1) + ".eps", pages[i].copyError));
                  expect(
                      host.messages == expected, "the messages were: " + [&] {
                          std::string all;
                          for (const std::string& m : host.messages)
                              all += "[" + m + "] ";
                          return all;
                      }());
                  return report;
              }),
              "");
    // Nothing was written for the pages that failed; the last page was copied and stamped.
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        written.insert(entry.path().filename().string());
    EXPECT_EQ(written, std::set<std::string>{"P005.eps"});
    const std::string stamped = ReadFile(out + "/P005.eps");
    EXPECT_EQ(stamped.size(), bytes.size());
    EXPECT_NE(stamped, bytes);
    EXPECT_EQ(ReadFile(good), bytes);
}

} // namespace
