#include "platform/error.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/i18n.h"

namespace pelq {
namespace {

struct Reason {
    int code;
    const char* text;  // the system's English text, translated by our catalogue
};

// The reasons a read or write of the ID list, an export or pass.ini can
// meet, worded for the people who issue passwords. Any other reason, and
// every reason in a language the catalogue does not have, is the system's.
constexpr Reason kReasons[] = {
    {ENOENT, N_("No such file or directory")},
    {EACCES, N_("Permission denied")},
    {EPERM, N_("Operation not permitted")},
    {EROFS, N_("Read-only file system")},
    {ENOSPC, N_("No space left on device")},
    {EDQUOT, N_("Disk quota exceeded")},
    {EFBIG, N_("File too large")},
    {EISDIR, N_("Is a directory")},
    {ENOTDIR, N_("Not a directory")},
    {EEXIST, N_("File exists")},
    {ENAMETOOLONG, N_("File name too long")},
    {ELOOP, N_("Too many levels of symbolic links")},
    {EMFILE, N_("Too many open files")},
    {ENFILE, N_("Too many open files in system")},
    {EIO, N_("Input/output error")},
    {ENOMEM, N_("Cannot allocate memory")},
    {EBUSY, N_("Device or resource busy")},
    {ETXTBSY, N_("Text file busy")},
    {EAGAIN, N_("Resource temporarily unavailable")},
    {ENOLCK, N_("No locks available")},
    {ENXIO, N_("No such device or address")},
    {ENODEV, N_("No such device")},
    {ESTALE, N_("Stale file handle")},
    {EILSEQ, N_("Invalid or incomplete multibyte or wide character")},
};

std::string SystemText(int code) {
    char buf[256];
    // GNU strerror_r: returns the text, which may or may not be in buf.
    return strerror_r(code, buf, sizeof buf);
}

}  // namespace

std::string SystemReason(int code) {
    for (const Reason& reason : kReasons) {
        if (reason.code != code) continue;
        const char* translated = Translate(reason.text);
        if (translated != reason.text) return translated;
        break;
    }
    return SystemText(code);
}

SystemError::SystemError(std::string head, int code)
    : Error(Format(_("{message} ({reason})"), {{"message", head}, {"reason", SystemReason(code)}})),
      head_(std::move(head)),
      code_(code) {}

}  // namespace pelq
