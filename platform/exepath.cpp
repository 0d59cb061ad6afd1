#include "platform/exepath.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/error.h"
#include "platform/i18n.h"

namespace pelq {

std::filesystem::path ExecutableDir() {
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
            return std::filesystem::path(buf).parent_path();
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace pelq
