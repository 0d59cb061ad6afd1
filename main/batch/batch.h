#pragma once
// The batch engine: an ID list in, each line's ID and password out, in input
// order, derived on several threads, with memory bounded whatever the length
// of the list or of a line. The input is cut into chunks at line ends, each
// chunk split by IdListSplitter and derived by ListDeriver on a worker, and
// the chunks' results are joined in input order. `pelqpg batch` writes its
// export lines through it, the desktop import fills its rows through it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "derive/password.h"
#include "main/batch/idlist.h"
#include "main/batch/shared_passwords.h"
#include "platform/cp932.h"

namespace pelq {

// Where the engine reads the list: fills at most `room` bytes at `to` and
// returns how many, 0 only at the end of the input; throws on a failure.
// Calls never overlap. Bytes are CP932 as they stand; an input in another
// encoding plugs in here as a decoder over another BatchInput, handing on
// CP932 text (it sees every line whole and in order, so it can name the
// line of a failure).
using BatchInput = std::function<std::size_t(char* to, std::size_t room)>;

// The processors this process may run on (its affinity), at least 1: the
// default number of jobs.
unsigned UsableProcessors() noexcept;

// Reads the descriptor (not closed here); a failed read throws
// SystemError(failureHead, errno).
BatchInput ReadFromFd(int fd, std::string failureHead);

struct BatchJob {
    std::string_view passPhrase;  // both must outlive the batch
    std::string_view useChars;
    int length = kDefaultPasswordLength;
    unsigned jobs = 1;  // threads, the caller's included; 1 runs on the calling thread alone
    // Bytes of input read as one unit of work; 0 for the default. Values
    // below a small minimum are raised to it. Tests use small chunks to put
    // line ends at the edges of reads.
    std::size_t chunkBytes = 0;
    // How the passwords' digests are taken: the MD5 path of this process
    // unless a caller names one (the output is the same on every path).
    Md5Path md5Path = ChosenMd5Path();
};

// What the lines of one chunk give, made on the chunk's worker thread.
struct BatchPiece {
    Bytes text;                   // export lines
    std::vector<IdRow> rows;      // grid rows
    std::vector<Bytes> mayShare;  // IDs that may share a password with another
    std::size_t inputBytes = 0;   // of the chunk these lines came from
};

// Adds one line's ID and password to its chunk's piece; called for the lines
// of a chunk in order, on any of the batch's threads.
using BatchFormat = std::function<void(BatchPiece&, std::string_view id, std::string_view password)>;
// Takes each chunk's piece in input order; calls never overlap, they may come
// from any of the batch's threads. The piece is cleared afterwards.
using BatchJoin = std::function<void(BatchPiece&)>;

// Reads the input until its end or its first NUL and hands every line on.
// Passes on whatever the input, the derivation, the format or the join
// throws; the join then gets nothing more.
void RunBatch(const BatchInput& input, const BatchJob& job, const BatchFormat& format, const BatchJoin& join);

// The export lines of the list, handed to `sink` piece by piece in order;
// with `shared`, every ID that may share its password with another is
// added to it, in input order.
void RunExportBatch(const BatchInput& input, const BatchJob& job, std::string_view quote, char separator,
                    const std::function<void(std::string_view)>& sink,
                    SharedPasswordFinder* shared = nullptr);

// The rows of the whole list. `inputBytes`, when known (the size of a file),
// lets the rows be placed without moving them twice.
std::vector<IdRow> RunRowBatch(const BatchInput& input, const BatchJob& job, std::size_t inputBytes = 0);

}  // namespace pelq
