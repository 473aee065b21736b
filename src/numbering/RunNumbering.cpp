// SPDX-License-Identifier: MIT
#include "numbering/Run.h"

#include "framework/Format.h"
#include "framework/Host.h"
#include "framework/InOrderOnThreads.h"
#include "framework/PrivateFile.h"
#include "framework/ShownText.h"
#include "framework/SystemReason.h"
#include "numbering/PageCopy.h"
#include "numbering/RunDialogs.h"
#include "numbering/Stamp.h"
#include "numbering/TextRasteriser.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace run_messages {

std::string CopyFailed(const std::string& source, const std::string& destination, int code)
{
    return StringPrintf("ファイルのコピーに失敗しました。\n 元ファイル＝%s\n 先ファイル＝%s コード＝%d\n 理由＝%s",
                        ShownText(source).c_str(), ShownText(destination).c_str(), code, SystemReason(code).c_str());
}

std::string Unreadable(const std::string& source, int code)
{
    return StringPrintf(
        "元ファイルを読めなかったため、ノンブルを入れられるか分かりません。\n 元ファイル＝%s コード＝%d\n"
        " 理由＝%s",
        ShownText(source).c_str(), code, SystemReason(code).c_str());
}

std::string KeywordNotFound(const std::string& source, const std::string& keyword)
{
    return StringPrintf("画像データのキーワード「%s」がファイルの中に見つかりません。\n 元ファイル＝%s",
                        ShownText(keyword).c_str(), ShownText(source).c_str());
}

std::string LeftAsItWas(int row, const std::string& destination, int code)
{
    std::string text = StringPrintf("ページ%dにノンブルを入れられなかったため、出力先のファイルは書き換えていません。\n"
                                    " 先ファイル＝%s",
                                    row + 1, ShownText(destination).c_str());
    if (code != 0)
        text += "\n 理由＝" + SystemReason(code);
    return text;
}

std::string SourceNotHere(const std::string& source, const std::string& destination, const std::string& note)
{
    return StringPrintf("ファイルのコピーに失敗しました。\n 元ファイル＝%s\n 先ファイル＝%s\n%s",
                        ShownText(source).c_str(), ShownText(destination).c_str(), note.c_str());
}

std::string ReplacesSource(int row, int sourceRow, const std::string& destination)
{
    return StringPrintf("ページ%dの出力先がページ%dの元ファイルです。何も書き込まずに実行を中止しました。\n"
                        " 先ファイル＝%s\n出力先フォルダかファイル名プレフィックスを変えて下さい。",
                        row + 1, sourceRow + 1, ShownText(destination).c_str());
}

std::string SameOutput(int row, int otherRow, const std::string& destination)
{
    return StringPrintf("ページ%dとページ%dの出力先が同じファイルです。何も書き込まずに実行を中止しました。\n"
                        " 先ファイル＝%s\nノンブルの開始番号か、ファイル名の付け方を変えて下さい。",
                        otherRow + 1, row + 1, ShownText(destination).c_str());
}

std::string NotProcessable(const std::string& source, const std::string& destination)
{
    return StringPrintf("処理できない形式です。コピーだけ行いました。\n 元ファイル＝%s\n 先ファイル＝%s",
                        ShownText(source).c_str(), ShownText(destination).c_str());
}

} // namespace run_messages

namespace {

const PageRecord* PageAt(const CFoliotagDoc& doc, int row)
{
    const auto& slot = doc.m_pages[static_cast<std::size_t>(row)];
    return slot ? slot.get() : nullptr;
}

// What names one file: its device and inode when it exists, else its path with the folder
// resolved, so that a file one page writes and another reads is recognised before it exists.
std::string FileKey(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) != nullptr)
        return std::string("path ") + resolved + "/" + name;
    return "path " + path;
}

// Whether running the pages at once could write other files than running them in order: a
// page reads a file that some page writes, or two pages write the same file.
bool PagesDependOnEachOther(const CFoliotagDoc& doc, const std::vector<int>& rows)
{
    std::set<std::string> sources, outputs;
    for (int row : rows)
        sources.insert(FileKey(PageAt(doc, row)->m_sourcePath));
    for (int row : rows) {
        const std::string key = FileKey(OutputPath(doc, row));
        if (sources.count(key) != 0 || !outputs.insert(key).second)
            return true;
    }
    return false;
}

} // namespace

bool HasSourceFile(const CFoliotagDoc& doc, int row)
{
    const PageRecord* page = PageAt(doc, row);
    return page != nullptr && !page->m_sourcePath.empty();
}

std::vector<int> RowsWithSourceFile(const CFoliotagDoc& doc)
{
    std::vector<int> rows;
    for (std::uint32_t i = 0; i < doc.m_pageCount && i < CFoliotagDoc::kMaxPages; ++i)
        if (HasSourceFile(doc, static_cast<int>(i)))
            rows.push_back(static_cast<int>(i));
    return rows;
}

std::string OutputPath(const CFoliotagDoc& doc, int row)
{
    int number = row + 1;
    if (doc.m_numbering.m_namesByNumber) {
        if (const PageRecord* page = PageAt(doc, row))
            number = StampedNumber(*page, doc.m_numbering, row).value_or(number);
    }
    return doc.m_outputFolder + "/" + doc.m_filePrefix + StringPrintf("%03d", number) + ".eps";
}

PageResult PublishingRule(bool carriesNumber, int readError, bool processable, StampResult stamp)
{
    if (!carriesNumber)
        return PageResult::CopiedUnnumbered;
    // A file the analysis could not read was refused by no rule: whether it can carry its
    // number is not known, so its copy is not published without one.
    if (readError != 0)
        return PageResult::Failed;
    if (!processable)
        return PageResult::CopiedUnnumbered;
    return stamp == StampResult::Stamped ? PageResult::Numbered : PageResult::Failed;
}

PageOutcome NumberPage(const CFoliotagDoc& doc, int row)
{
    PageOutcome outcome;
    const PageRecord* page = PageAt(doc, row);
    if (page == nullptr || page->m_sourcePath.empty())
        return outcome;
    auto& messages = outcome.messages;
    const std::string destination = OutputPath(doc, row);
    if (!page->m_pathNote.empty()) {
        outcome.result = PageResult::Failed;
        messages.push_back(run_messages::SourceNotHere(page->m_sourcePath, destination, page->m_pathNote));
        return outcome;
    }
    int error = 0;
    const bool carriesNumber = StampedNumber(*page, doc.m_numbering, row).has_value();
    const bool processable = page->m_processable != 0;
    // A page the stamp will search is searched while it is copied.
    const bool stamps = carriesNumber && page->m_readError == 0 && processable;
    PageCopy copy;
    if (!copy.Make(page->m_sourcePath, destination, error, stamps ? page->m_dataKeyword : std::string())) {
        outcome.result = PageResult::Failed;
        messages.push_back(run_messages::CopyFailed(page->m_sourcePath, destination, error));
        return outcome;
    }
    StampResult stamp = StampResult::Unchanged;
    int failure = 0;
    if (stamps) {
        if (!(copy.Bits() & S_IWUSR)) {
            // A read-only source makes a read-only copy, which the stamp may not change.
            messages.push_back(stamp_messages::Open(destination, EACCES));
            failure = EACCES;
        } else {
            const std::size_t before = messages.size();
            stamp = StampInto(doc, row, copy.SourceFd(), copy.CopyFd(), copy.Size(), destination, messages,
                              MaskMethod::Dilation, &failure, copy.Keyword() ? &*copy.Keyword() : nullptr);
            // The stamp says nothing when the keyword is not in the file; the run must.
            if (stamp != StampResult::Stamped && messages.size() == before)
                messages.push_back(run_messages::KeywordNotFound(page->m_sourcePath, page->m_dataKeyword));
        }
    }
    outcome.result = PublishingRule(carriesNumber, page->m_readError, processable, stamp);
    switch (outcome.result) {
    case PageResult::Failed:
        if (page->m_readError != 0)
            messages.push_back(run_messages::Unreadable(page->m_sourcePath, page->m_readError));
        messages.push_back(run_messages::LeftAsItWas(row, destination, failure));
        return outcome; // the private copy goes with copy; the output keeps what it held
    case PageResult::CopiedUnnumbered:
        if (carriesNumber)
            messages.push_back(run_messages::NotProcessable(page->m_sourcePath, destination));
        break;
    default:
        break;
    }
    if (!copy.Publish(error)) {
        outcome.result = PageResult::Failed;
        messages.push_back(run_messages::CopyFailed(page->m_sourcePath, destination, error));
    }
    return outcome;
}

std::vector<std::pair<int, std::string>> SourceClashes(const CFoliotagDoc& doc)
{
    const std::vector<int> rows = RowsWithSourceFile(doc);
    std::map<std::pair<dev_t, ino_t>, int> sources;
    for (int row : rows) {
        struct stat st {};
        if (::stat(PageAt(doc, row)->m_sourcePath.c_str(), &st) == 0)
            sources.emplace(std::pair(st.st_dev, st.st_ino), row);
    }
    std::vector<std::pair<int, std::string>> clashes;
    // Names by stamped number can give two pages one name (a page without a number keeps its
    // position's): the run would leave only the last of them.
    std::map<std::string, int> names;
    for (int row : rows) {
        const std::string destination = OutputPath(doc, row);
        const auto [named, fresh] = names.emplace(destination, row);
        if (!fresh)
            clashes.emplace_back(row, run_messages::SameOutput(row, named->second, destination));
    }
    for (int row : rows) {
        const std::string destination = OutputPath(doc, row);
        struct stat st {};
        if (::stat(destination.c_str(), &st) != 0)
            continue;
        const auto source = sources.find(std::pair(st.st_dev, st.st_ino));
        if (source != sources.end())
            clashes.emplace_back(row, run_messages::ReplacesSource(row, source->second, destination));
    }
    return clashes;
}

void NumberPages(const CFoliotagDoc& doc, unsigned jobs, const PageReport& report)
{
    // Nothing is written when an output would replace a page's source.
    if (const auto clashes = SourceClashes(doc); !clashes.empty()) {
        for (const auto& [row, message] : clashes)
            report(row, PageOutcome{PageResult::Failed, {message}});
        return;
    }
    RemoveStalePrivateFiles(FolderOfPath(OutputPath(doc, 0)), kRunTemporaryStem);

    const std::vector<int> rows = RowsWithSourceFile(doc);
    // Finding the font (fontconfig reads its configuration first) takes as long as copying a
    // page or two: it goes on beside the first copies instead of before the first stamp.
    std::optional<std::jthread> fontFinder;
    if (std::any_of(rows.begin(), rows.end(), [&](int row) { return PageAt(doc, row)->m_processable != 0; }))
        StartThread(fontFinder, [&doc] { ResolveFont(doc.m_numbering.m_numberFont); });

    const std::size_t threads = std::min<std::size_t>(jobs, rows.size());
    if (threads <= 1 || PagesDependOnEachOther(doc, rows)) {
        for (int row : rows)
            report(row, NumberPage(doc, row));
        return;
    }

    // A failure no message covers (out of memory) reaches the caller at its page, in order,
    // as it would in a serial run, instead of ending the program from a worker.
    InOrderOnThreads<PageOutcome>(
        rows.size(), threads, [&](std::size_t k) { return NumberPage(doc, rows[k]); },
        [&](std::size_t k, const PageOutcome& outcome) { report(rows[k], outcome); });
}

std::string RunDialogFolder(const CFoliotagDoc& doc)
{
    struct stat st {};
    if (!doc.m_outputFolder.empty() && ::stat(doc.m_outputFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return doc.m_outputFolder;
    const std::string& plan = doc.GetPathName();
    const auto slash = plan.rfind('/');
    if (slash != std::string::npos)
        return slash == 0 ? "/" : plan.substr(0, slash);
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        return user->pw_dir;
    return doc.m_outputFolder;
}
