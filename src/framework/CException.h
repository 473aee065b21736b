// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// The one exception type of the core. Thrown by value, caught by reference once per file;
// carries the file it concerns and, for malformed files, the byte offset of the fault.
class CException : public std::runtime_error {
public:
    explicit CException(const std::string& message, std::string file = {},
                        std::optional<std::uint64_t> offset = std::nullopt)
        : std::runtime_error(message), m_file(std::move(file)), m_offset(offset)
    {
    }

    const std::string& File() const { return m_file; }
    std::optional<std::uint64_t> Offset() const { return m_offset; }

    // The same failure in the words of the desktop program's messages (Japanese); what() when
    // none was given.
    std::string Text() const { return m_text.empty() ? std::string(what()) : m_text; }
    CException&& WithText(std::string text) &&
    {
        m_text = std::move(text);
        return std::move(*this);
    }

private:
    std::string m_file;
    std::string m_text;
    std::optional<std::uint64_t> m_offset;
};
