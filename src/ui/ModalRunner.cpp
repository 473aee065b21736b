// SPDX-License-Identifier: MIT
#include "ui/ModalRunner.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {
std::function<void(QDialog&)>& Hook()
{
    static std::function<void(QDialog&)> hook;
    return hook;
}
} // namespace

int ExecModal(QDialog& dialog)
{
    if (Hook()) {
        QPointer<QDialog> guard(&dialog);
        // The zero timer cannot fire before exec runs the event loop, so the hook meets a dialog
        // already shown. The hook is tested again there because it may have been cleared
        // meanwhile.
        QTimer::singleShot(0, &dialog, [guard] {
            if (guard && guard->isVisible() && Hook())
                Hook()(*guard);
        });
    }
    return dialog.exec();
}

void SetModalHook(std::function<void(QDialog&)> hook)
{
    Hook() = std::move(hook);
}
