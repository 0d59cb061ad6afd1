#pragma once
// Streaming batch derivation: an ID list in, export lines out, in input
// order, with memory bounded whatever the length of the list.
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
    unsigned jobs = 1;  // derivation threads; 1 derives on the calling thread
};

// Receives the export text piece by piece, in order.
using BatchSink = std::function<void(std::string_view)>;

// Reads the ID list from `fd` until its end or its first NUL, derives every
// ID and hands the export lines to `sink`. `inputName` names the input in
// messages. Throws pelq::Error for a read failure and passes on whatever the
// derivation or the sink throws; the sink then gets nothing more.
void RunBatch(int fd, const std::string& inputName, const BatchJob& job, const BatchSink& sink);

}  // namespace pelq::cli
