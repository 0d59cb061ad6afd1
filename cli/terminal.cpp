#include "cli/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include "platform/error.h"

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
    const std::string pending = std::move(buffer_);
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    WriteAll(pending);
}

void StdoutWriter::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            throw Error(std::string("cannot write to standard output (") + std::strerror(errno) + ")");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// iconv from one encoding to another; what does not convert becomes '?'.
std::string ConvertLossy(std::string_view text, const char* to, const char* from, bool fromUtf8) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[512];
    bool flushed = false;
    while (!flushed) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const bool flushing = inLeft == 0;  // last round: write the shift state back
        const std::size_t r = flushing ? iconv(cd, nullptr, nullptr, &o, &oLeft)
                                       : iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r != static_cast<std::size_t>(-1)) {
            flushed = flushing;
            continue;
        }
        if (errno == E2BIG) continue;
        if (flushing) break;
        // One character that does not convert: skip it whole.
        out.push_back('?');
        ++in;
        --inLeft;
        while (fromUtf8 && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Utf8ToLocale(std::string_view utf8) {
    if (LocaleIsUtf8()) return std::string(utf8);
    return ConvertLossy(utf8, nl_langinfo(CODESET), "UTF-8", true);
}

std::string LocaleToUtf8(std::string_view text) {
    if (LocaleIsUtf8()) return std::string(text);
    return ConvertLossy(text, "UTF-8", nl_langinfo(CODESET), false);
}

void PrintMessage(std::string_view utf8Message) {
    std::string text;
    std::string_view rest = utf8Message;
    do {
        const std::size_t nl = rest.find('\n');
        text += "pelqpg: ";
        text += rest.substr(0, nl);
        text += '\n';
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    } while (!rest.empty());
    const std::string local = Utf8ToLocale(text);
    std::fwrite(local.data(), 1, local.size(), stderr);
    std::fflush(stderr);
}

}  // namespace pelq::cli
