#pragma once
// The terminal side of pelqpg: standard output with every write checked,
// messages on standard error, and the echo-off prompt.
#include <termios.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fatal_signal.h"

namespace pelq::cli {

// A wrong command line (exit status 2). `command` names the command whose
// help the hint points to; empty for the program's own.
class UsageError : public std::runtime_error {
public:
    UsageError(const std::string& message, std::string command)
        : std::runtime_error(message), command_(std::move(command)) {}
    const std::string& Command() const noexcept { return command_; }

private:
    std::string command_;
};

// Buffered writes to file descriptor 1. A failed write (closed pipe, full
// disk) throws pelq::Error, so no failure passes as success.
class StdoutWriter {
public:
    StdoutWriter() { buffer_.reserve(kBufferSize); }
    ~StdoutWriter();  // flushes, ignoring errors: Flush() reports them
    StdoutWriter(const StdoutWriter&) = delete;
    StdoutWriter& operator=(const StdoutWriter&) = delete;

    void Write(std::string_view bytes);
    void Flush();

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    void WriteAll(std::string_view bytes);

    std::string buffer_;
    bool failed_ = false;
};

// Every line of the UTF-8 message, each prefixed "pelqpg: ", on stderr;
// control characters in it are shown escaped (Printable), so that none
// reaches the terminal from a name or an ID.
void PrintMessage(std::string_view utf8Message);

// While it lives, standard input (when it is a terminal) does not echo, and
// `prompt` stands on standard error. A signal that ends the program
// meanwhile (Ctrl-C) turns the echo back on first, and so does a stop
// (Ctrl-Z) until the program continues in the foreground.
class EchoOff {
public:
    explicit EchoOff(const char* prompt);
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    SignalCleanup restore_;
    bool active_ = false;
};

}  // namespace pelq::cli
