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

    // A plan file whose bytes are not a plan: what was found, and at which byte, in both wordings.
    static CException Malformed(const std::string& file, std::uint64_t offset, const std::string& what,
                                const std::string& japanese)
    {
        return CException(file + ": not a valid plan file: " + what + " at byte " + std::to_string(offset), file,
                          offset)
            .WithText("台割ファイルとして読めません: " + std::to_string(offset) + " バイト目に" + japanese +
                      "があります。\n ファイル＝" + file);
    }
    // A fault of file at offset given whole as reason (one that is not a plan-file field).
    static CException MalformedAt(const std::string& file, std::uint64_t offset, const std::string& reason)
    {
        return CException(file + ": " + reason, file, offset);
    }
    // A file the system refused to read, write, lock or draw; reason says why and what to do.
    static CException System(const std::string& file, const std::string& reason)
    {
        return CException(file + ": " + reason, file);
    }

    // Empty when the message names no file and the caller should say which one it was about.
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
