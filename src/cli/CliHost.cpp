// SPDX-License-Identifier: MIT
#include "CliHost.h"

#include <iostream>
#include <string>

// Sends each message to stderr at once, adding a line break only where one is missing.
ScriptedHost MakeCliHost()
{
    ScriptedHost host;
    host.onMessage = [](const std::string& text) {
        std::cerr << text;
        if (text.empty() || text.back() != '\n')
            std::cerr << '\n';
        std::cerr.flush();
    };
    return host;
}
