// SPDX-License-Identifier: MIT
#pragma once

// Something a command can be routed to: the view, the document, the frames, the application.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Says whether this target has a handler for id; runs it when execute is set.
    virtual bool OnCmdMsg(int id, bool execute) = 0;
};
