#include "main/batch/import.h"

#include <cerrno>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include "main/batch/batch.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/file_io.h"

namespace pelq {

std::vector<IdRow> ImportIdFile(const std::filesystem::path& path, std::string_view passPhrase, int length,
                                std::string_view useChars) {
    const std::string head = Printable(path.string()) + std::string(kMsgCannotRead);
    const Fd file(OpenInputFile(path));
    if (!file) throw SystemError(head, errno);
    const int fd = file.Get();

    BatchJob job;
    job.passPhrase = passPhrase;
    job.useChars = useChars;
    job.length = length;
    job.jobs = UsableProcessors();
    struct stat info {};
    const std::size_t size =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    try {
        return RunRowBatch(ReadFromFd(fd, head), job, size);
    } catch (const SystemError&) {
        throw;  // the file could not be read; the message names it
    } catch (const std::bad_alloc&) {
        throw Error(std::string(kMsgListTooLarge));
    } catch (const std::exception& e) {
        // What failed is the derivation (no characters to draw from, say),
        // so the message says that, naming the list.
        throw Error(Printable(path.string()) + std::string(kMsgCannotDerive) + " (" + e.what() + ")");
    }
}

}  // namespace pelq
