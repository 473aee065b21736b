// SPDX-License-Identifier: MIT
#include "ui/Guarded.h"

#include "framework/CException.h"
#include "framework/Host.h"

#include <new>
#include <string>

bool RunGuarded(Host& host, const std::function<void()>& work)
{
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
