// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// What kind of failure it was, for the front end's answer to it (the command line's exit status,
// whether trying again can help) without reading the text or the file name.
enum class ErrorKind {
    Usage,     // what was asked cannot be done as asked (an option, a page, a name): ask otherwise
    File,      // a file named is not there or is no file (a folder, a device): name another
    Format,    // a file's bytes are not what its kind holds (a plan, an EPS header): at an offset
    System,    // the system refused an operation on a file that is there (permission, lock, I/O)
    Resource,  // the environment ran short: memory, descriptors, threads, disk space, a size limit,
               // an installed font or tool; the same request may work once there is more
    Cancelled, // the person stopped it; what was finished stays
};

// The kind of a failure the system reported with errno value code.
constexpr ErrorKind KindOfError(int code)
{
    switch (code) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENXIO:
        return ErrorKind::File;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EAGAIN:
        return ErrorKind::Resource;
    default:
        return ErrorKind::System;
    }
}

// The one exception type of the core. Thrown by value, caught by reference once per file;
// carries its kind, the file it concerns and, for malformed files, the byte offset of the fault.
// A plain CException is a Format fault, which most of the core's checks find; the factories and
// WithKind say otherwise.
class CException : public std::runtime_error {
public:
    explicit CException(const std::string& message, std::string file = {},
                        std::optional<std::uint64_t> offset = std::nullopt, ErrorKind kind = ErrorKind::Format)
        : std::runtime_error(message), m_file(std::move(file)), m_offset(offset), m_kind(kind)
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
    // code, the errno value when there is one, makes the kind (KindOfError); else System.
    static CException System(const std::string& file, const std::string& reason, int code = 0)
    {
        return CException(file + ": " + reason, file, std::nullopt, code == 0 ? ErrorKind::System : KindOfError(code));
    }

    // Empty when the message names no file and the caller should say which one it was about.
    const std::string& File() const { return m_file; }
    std::optional<std::uint64_t> Offset() const { return m_offset; }
    ErrorKind Kind() const { return m_kind; }

    // The same failure in the words of the desktop program's messages (Japanese); what() when
    // none was given.
    std::string Text() const { return m_text.empty() ? std::string(what()) : m_text; }
    CException&& WithText(std::string text) &&
    {
        m_text = std::move(text);
        return std::move(*this);
    }
    CException&& WithKind(ErrorKind kind) &&
    {
        m_kind = kind;
        return std::move(*this);
    }

private:
    std::string m_file;
    std::string m_text;
    std::optional<std::uint64_t> m_offset;
    ErrorKind m_kind;
};
