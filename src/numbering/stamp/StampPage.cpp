// SPDX-License-Identifier: MIT
// The stamp's entry: the request's target opened, the pass run over it, what went wrong reading
// the file told in the page's words.
#include "eps/PageRecord.h"
#include "framework/ExclusiveFile.h"
#include "numbering/stamp/StampMessages.h"
#include "numbering/stamp/StampPass.h"
#include "plan/CFoliotagDoc.h"

#include <cerrno>

namespace {

StampOutcome Message(std::string message, int code = 0)
{
    StampOutcome outcome;
    outcome.messages.push_back(std::move(message));
    outcome.code = code;
    return outcome;
}

StampOutcome InMemory(const StampRequest& request, const StampInMemory& target)
{
    MemoryPage page(target.bytes, target.grows);
    return StampPass(request, request.copyPath, page);
}

StampOutcome IntoFile(const StampRequest& request, const StampIntoFile& target)
{
    const std::string& copyPath = request.copyPath;
    // A file of 0 bytes holds no image.
    if (target.size == 0)
        return Message(stamp_messages::Mapping(copyPath, EINVAL));
    const std::optional<std::uint64_t>* keyword = target.keyword ? &*target.keyword : nullptr;
    FilePage page(target.readFrom, target.writeTo, target.size, nullptr, keyword);
    StampOutcome outcome = StampPass(request, copyPath, page);
    int readError = page.ReadError();
    bool retry = page.Retry();
    if ((retry || page.Shortened()) && target.readFrom != target.writeTo) {
        FilePage copy(target.writeTo, target.writeTo, target.size, nullptr, keyword);
        outcome = StampPass(request, copyPath, copy);
        readError = copy.ReadError();
        retry = copy.Retry();
    }
    // What the stamp saw of a copy it could not read whole, or that another program cut short
    // while it was stamped, is not the page.
    if (readError != 0 || retry) {
        outcome.messages = {readError != 0 ? stamp_messages::Read(copyPath, readError)
                                           : stamp_messages::PastEnd(request.page.m_sourcePath, copyPath)};
        if (readError != 0)
            outcome.code = readError;
        if (outcome.result != StampResult::WriteFailed)
            outcome.result = StampResult::Unchanged;
    }
    return outcome;
}

StampOutcome AtPath(const StampRequest& request)
{
    ExclusiveFile file;
    if (!file.Open(request.copyPath, true))
        return Message(stamp_messages::Open(request.copyPath, file.Error()), file.Error());
    return IntoFile(request, StampIntoFile{file.Fd(), file.Fd(), file.Size(), std::nullopt});
}

StampOutcome ToSink(const StampRequest& request, const StampToSink& target)
{
    const std::string& source = request.page.m_sourcePath;
    if (target.size == 0)
        return Message(stamp_messages::Mapping(source, EINVAL));
    FilePage page(target.readFrom, -1, target.size, &target.sink, nullptr, target.survey);
    StampOutcome outcome = StampPass(request, request.copyPath.empty() ? source : request.copyPath, page);
    if (page.ReadError() != 0)
        return Message(stamp_messages::Read(source, page.ReadError()), page.ReadError());
    // The file got shorter while it was read: what was handed on may not be its stamp.
    if (page.Retry() || page.Shortened())
        return Message(stamp_messages::PastEnd(source, source));
    return outcome;
}

} // namespace

StampOutcome StampPage(const StampRequest& request)
{
    struct Visit {
        const StampRequest& request;
        StampOutcome operator()(const StampInMemory& target) const { return InMemory(request, target); }
        StampOutcome operator()(const StampAtPath&) const { return AtPath(request); }
        StampOutcome operator()(const StampIntoFile& target) const { return IntoFile(request, target); }
        StampOutcome operator()(const StampToSink& target) const { return ToSink(request, target); }
    };
    return std::visit(Visit{request}, request.target);
}

StampRequest RequestFor(const CFoliotagDoc& doc, int row, StampTarget target, std::string copyPath, MaskMethod method)
{
    return StampRequest{*doc.m_pages[static_cast<std::size_t>(row)],
                        doc.m_numbering,
                        row,
                        ForecastPage(doc, row),
                        std::move(target),
                        std::move(copyPath),
                        method};
}
