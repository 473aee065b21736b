// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

// Runs check in a forked child under an alarm of the given seconds, so an operation that
// blocks fails the test instead of hanging it, and a limit or a user the child takes on stays
// in the child. Returns what check returned (empty when all held), or what went wrong.
std::string InChild(const std::function<std::string()>& check, unsigned seconds = 60);

// In a child: root becomes the unprivileged user nobody, for whom permission bits hold; another user
// stays as it is. Returns what went wrong, empty when it worked.
std::string DropPrivileges();
