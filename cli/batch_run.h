#pragma once
// Streaming batch derivation: an ID list in, export lines out, in input
// order, with memory bounded whatever the length of the list.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/cp932.h"

namespace pelq::cli {

struct BatchJob {
    Bytes passPhrase;
    int length = 8;
    Bytes useChars;
    std::string_view quote;
    char separator = ',';
    unsigned jobs = 1;  // threads, the caller's included; 1 runs on the calling thread alone
    // Bytes of input read as one unit of work; 0 for the default. Values
    // below a small minimum are raised to it. Tests use small chunks to put
    // line ends at the edges of reads.
    std::size_t chunkBytes = 0;
};

// Receives the export text piece by piece, in order. Calls never overlap;
// with more than one job they may come from any of the batch's threads.
using BatchSink = std::function<void(std::string_view)>;

// Reads the ID list from `fd` until its end or its first NUL, derives every
// ID and hands the export lines to `sink`. `inputName` names the input in
// messages. Throws pelq::Error for a read failure and passes on whatever the
// derivation or the sink throws; the sink then gets nothing more.
void RunBatch(int fd, const std::string& inputName, const BatchJob& job, const BatchSink& sink);

}  // namespace pelq::cli
