/*
 * Buffers standard output, prints prefixed messages on standard error and switches the terminal's
 * echo off for a prompt. A failed write marks the writer, whose destructor then does not try
 * again.
 */
#include "cli/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/cp932.h"
#include "platform/error.h"
#include "platform/file_io.h"

namespace pelq::cli {

StdoutWriter::~StdoutWriter() {
    if (failed_) return;
    try {
        Flush();
    } catch (...) {
        // Reported by the explicit Flush() of every normal exit.
    }
}

void StdoutWriter::Write(std::string_view bytes) {
    // Exactly 65536 bytes still fit. Flushing first keeps the order when a large block bypasses
    // the buffer.
    if (buffer_.size() + bytes.size() > kBufferSize) {
        Flush();
        if (bytes.size() >= kBufferSize) {
            WriteAll(bytes);
            return;
        }
    }
    buffer_.append(bytes);
}

void StdoutWriter::Flush() {
    if (buffer_.empty()) return;
    // Emptied before writing, so a failed write leaves nothing to be sent twice.
    const std::string pending = std::move(buffer_);
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    WriteAll(pending);
}

void StdoutWriter::WriteAll(std::string_view bytes) {
    if (const int err = pelq::WriteAll(STDOUT_FILENO, bytes); err != 0) {
        failed_ = true;
        throw SystemError("cannot write to standard output", err);
    }
}

void PrintMessage(std::string_view utf8Message) {
    std::string text;
    std::string_view rest = utf8Message;
    // An empty message still gives one prefixed line; a trailing newline adds none.
    do {
        const std::size_t nl = rest.find('\n');
        text += "pelqpg: ";
        text += Printable(rest.substr(0, nl));
        text += '\n';
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    } while (!rest.empty());
    const std::string local = Utf8ToLocaleLossy(text);
    std::fwrite(local.data(), 1, local.size(), stderr);
    std::fflush(stderr);
}

EchoOff::EchoOff(const char* prompt) {
    // For a pipe or file nothing changes, and no prompt appears.
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Registered before the echo goes off, so no signal can fall between the two steps.
    restore_ = SignalCleanup::RestoreTerminal(STDIN_FILENO, saved_, quiet);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    if (!active_) restore_.Release();
    std::fputs(prompt, stderr);
    std::fflush(stderr);
}

EchoOff::~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    restore_.Release();
    std::fputs("\n", stderr);
}

}  // namespace pelq::cli
