// SPDX-License-Identifier: MIT
#include "ui/Guarded.h"

#include "framework/CException.h"
#include "framework/FileLock.h"
#include "framework/Host.h"

#include <new>
#include <string>

namespace {

// Said once after the command, however it ended.
struct NoLocksNoteAfter {
    Host& host;
    ~NoLocksNoteAfter()
    {
        if (!TakeNoLocksNote())
            return;
        try {
            host.Inform(NoLocksNote());
        } catch (const std::exception&) {
        }
    }
};

} // namespace

bool RunGuarded(Host& host, const std::function<void()>& work)
{
    const NoLocksNoteAfter note{host};
    std::string message;
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        message = "メモリが足りないため、この操作を最後まで行えませんでした。\n開いている台割はそのままです。";
    } catch (const CException& error) {
        message = error.Text();
    } catch (const std::exception& error) {
        message = std::string("予期しないエラーのため、この操作を最後まで行えませんでした。\n") + error.what();
    }
    // The message itself needs little memory: what the failed work held is freed by now.
    try {
        host.MessageBox(message);
    } catch (const std::exception&) {
    }
    return false;
}
