// SPDX-License-Identifier: MIT
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Gives a test a folder of its own and reads and writes whole files as raw bytes. mkdtemp replaces
// the X's in the string it is given, so pattern holds the real name afterwards and becomes m_path.
// A folder or file that cannot be made, written or opened throws, which ends the test with a
// reason.
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "foliotag-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Tests may leave read-only files and folders behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    // The loop visits only what lies below m_path, so the folder itself needs its own call. All
    // this comes before remove_all, which cannot delete entries from a folder its owner may not
    // write to.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This also catches a file that could not be opened, as writing to a failed stream does
    // nothing and leaves it failed.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// An empty file gives an empty string, while one that cannot be opened throws, so a test can tell
// them apart.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
