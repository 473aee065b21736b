// SPDX-License-Identifier: MIT
// Runs a fuzz target over the files named on the command line without libFuzzer, so every
// corpus file is an ordinary test of the normal build and a crash found once stays fixed.

#include "FuzzSupport.h"

#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    fuzz::thorough = true;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    // Read first: a target may change the working folder.
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        inputs.push_back(fuzz::GetFile(argv[i]));
        if (inputs.back().empty() && ::access(argv[i], R_OK) != 0) {
            std::fprintf(stderr, "%s: cannot read the file\n", argv[i]);
            return 2;
        }
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::printf("%s: %zu bytes\n", argv[i + 1], inputs[i].size());
        std::fflush(stdout);
        // A buffer of the exact size, so the sanitizers see a read past its end.
        std::vector<std::uint8_t> exact(inputs[i].begin(), inputs[i].end());
        LLVMFuzzerTestOneInput(exact.data(), exact.size());
    }
    std::printf("%zu inputs, ok\n", inputs.size());
    return 0;
}
