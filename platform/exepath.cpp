#include "platform/exepath.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/error.h"
#include "platform/i18n.h"

namespace pelq {

#ifndef PELQ_SLIPS_HELPER_NAME
#error \
    "PELQ_SLIPS_HELPER_NAME and PELQ_BIN_FROM_SLIPS_HELPER must name pelqpg-slips and pelqpg's folder from its own"
#endif

namespace {

std::filesystem::path OwnFile() {
    // readlink does not say whether it truncated: grow until the name fits.
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            const int err = errno;
            throw SystemError(_("cannot tell where the executable is (/proc/self/exe)"), err);
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::filesystem::path ExecutableDir() {
    const std::filesystem::path own = OwnFile();
    // pelqpg-slips draws the slips of pelqpg's slips command: it reads the
    // settings and catalogues of pelqpg, from pelqpg's folder.
    if (own.filename() == PELQ_SLIPS_HELPER_NAME) {
        return (own.parent_path() / PELQ_BIN_FROM_SLIPS_HELPER).lexically_normal();
    }
    return own.parent_path();
}

}  // namespace pelq
