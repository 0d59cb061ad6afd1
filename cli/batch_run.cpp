#include "cli/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "derive/password.h"
#include "main/export.h"
#include "main/idlist.h"
#include "platform/error.h"

namespace pelq::cli {

namespace {

// Input read as one unit of work: large enough that reading and handing it
// over costs little beside deriving its few thousand IDs, small enough that
// the last chunks of a list spread over all threads and that the chunks in
// flight stay small.
constexpr std::size_t kDefaultChunkBytes = 64 * 1024;
// Chunks in flight for each thread. Output leaves in input order, so a
// thread held up with the oldest chunk (the processor taken by another
// program) lets the others go on only as far as there are spare chunks.
constexpr std::size_t kChunksPerThread = 4;
// Room for a shortened over-long line (31 bytes and a CR) and more.
constexpr std::size_t kMinChunkBytes = 64;

// Reads the input in chunks that each end at a line end, so every chunk can
// be split on its own: a chunk ends after an LF, or after a CR that is known
// not to be the first half of CR LF. The first NUL ends the input. At the end
// of the input the last chunk holds the rest, ended or not.
class ChunkReader {
public:
    ChunkReader(int fd, const std::string& name, std::size_t capacity)
        : fd_(fd), name_(name), capacity_(capacity) {
        carry_.reserve(capacity);
    }

    // Fills `buffer` (of the capacity given) and returns the length of the
    // chunk in it; 0 only at the end of the input.
    std::size_t Next(char* buffer) {
        std::size_t fill = carry_.size();
        if (fill > 0) std::memcpy(buffer, carry_.data(), fill);
        carry_.clear();
        for (;;) {
            while (!atEnd_ && fill < capacity_) fill += Read(buffer + fill, capacity_ - fill);
            if (atEnd_) return fill;
            if (const std::size_t cut = LastCut(buffer, fill); cut > 0) {
                carry_.assign(buffer + cut, buffer + fill);
                return cut;
            }
            fill = ShortenLine(buffer, fill);
        }
    }

    // Nothing more to hand out.
    bool Finished() const noexcept { return atEnd_ && carry_.empty(); }

private:
    std::size_t Read(char* to, std::size_t room) {
        for (;;) {
            const ssize_t n = ::read(fd_, to, room);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw SystemError("cannot read " + name_, errno);
            }
            const auto got = static_cast<std::size_t>(n);
            if (got == 0) {
                atEnd_ = true;
            } else if (const void* nul = std::memchr(to, '\0', got)) {
                // What follows the first NUL is not part of the list.
                atEnd_ = true;
                return static_cast<std::size_t>(static_cast<const char*>(nul) - to);
            }
            return got;
        }
    }

    // Length of the longest prefix of the full buffer that ends at a line
    // end; 0 when there is none. A CR in the last byte may still be followed
    // by the LF of its CR LF, so it does not count yet.
    static std::size_t LastCut(const char* buffer, std::size_t fill) noexcept {
        for (std::size_t i = fill; i > 0; --i) {
            const char c = buffer[i - 1];
            if (c == '\n' || (c == '\r' && i < fill)) return i;
        }
        return 0;
    }

    // The buffer is full with one line (and perhaps its CR). Keeps only what
    // the ID of the line can depend on whatever follows: its first 30 bytes
    // from the first byte above 0x20 and, if there is one, a byte above 0x20
    // behind those; of a line of blanks, one blank (the line still exists).
    static std::size_t ShortenLine(char* buffer, std::size_t fill) noexcept {
        const bool cr = buffer[fill - 1] == '\r';
        const std::size_t lineEnd = cr ? fill - 1 : fill;
        std::size_t first = 0;
        while (first < lineEnd && IsBlankByte(static_cast<unsigned char>(buffer[first]))) ++first;
        std::size_t kept;
        if (first == lineEnd) {
            kept = std::min<std::size_t>(lineEnd, 1);
        } else {
            kept = std::min(lineEnd - first, kMaxIdBytes);
            std::memmove(buffer, buffer + first, kept);
            // Bytes from first + 30 on were not moved over: first + 30 >= kept.
            for (std::size_t i = first + kMaxIdBytes; i < lineEnd; ++i) {
                if (!IsBlankByte(static_cast<unsigned char>(buffer[i]))) {
                    buffer[kept++] = buffer[i];
                    break;
                }
            }
        }
        if (cr) buffer[kept++] = '\r';
        return kept;
    }

    int fd_;
    const std::string& name_;
    std::size_t capacity_;
    std::vector<char> carry_;  // the start of a line cut off by the last chunk
    bool atEnd_ = false;
};

// One chunk of input and the export lines of its IDs; reused from chunk to
// chunk, so after the first few the batch allocates nothing.
struct Chunk {
    explicit Chunk(std::size_t capacity) : in(new char[capacity]) {}

    std::unique_ptr<char[]> in;
    std::size_t inSize = 0;
    Bytes out;                 // keeps its capacity from chunk to chunk
    std::exception_ptr error;  // the formatting failed
    std::uint64_t seq = 0;     // place in the input
};

// Splits a chunk into lines as IdListSplitter does (CR LF, lone CR and lone
// LF each end a line; an unended last line counts; a chunk holds no NUL) and
// appends the export line of each line's ID to the chunk's output.
void FormatChunk(Chunk& chunk, const BatchJob& job) {
    chunk.out.clear();
    const char* p = chunk.in.get();
    const char* const end = p + chunk.inSize;
    while (p != end) {
        const char* lineEnd = p;
        while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
        const std::string_view id = IdOfLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
        const Bytes password = id.empty() ? Bytes() : DerivePassword(job.passPhrase, id, job.length, job.useChars);
        AppendExportLine(chunk.out, id, password, job.quote, job.separator);

        if (lineEnd == end) break;
        p = lineEnd + 1;
        if (*lineEnd == '\r' && p != end && *p == '\n') ++p;
    }
}

void FormatChunkCatching(Chunk& chunk, const BatchJob& job) noexcept {
    try {
        FormatChunk(chunk, job);
    } catch (...) {
        chunk.error = std::current_exception();
    }
}

void Emit(const Chunk& chunk, const BatchSink& sink) {
    if (!chunk.out.empty()) sink(chunk.out);
}

// One pass on the calling thread: read a chunk, format it, write it.
void RunSerial(ChunkReader& reader, std::size_t capacity, const BatchJob& job, const BatchSink& sink) {
    Chunk chunk(capacity);
    do {
        chunk.inSize = reader.Next(chunk.in.get());
        FormatChunk(chunk, job);
        Emit(chunk, sink);
    } while (!reader.Finished());
}

// Every thread, the caller's too, runs the same loop: take a spare chunk,
// read the next piece of input into it (one thread at a time), format it,
// and hand it over. Whoever hands over the oldest chunk not yet written
// writes it and every finished one behind it, so output leaves in input
// order, one writer at a time, without a thread of its own that could be
// kept waiting for a processor. Chunks are reused; at most maxChunks exist.
class SharedPipeline {
public:
    SharedPipeline(ChunkReader& reader, std::size_t capacity, std::size_t maxChunks, const BatchJob& job,
                   const BatchSink& sink)
        : reader_(reader), capacity_(capacity), job_(job), sink_(sink), ring_(maxChunks, nullptr) {}

    // Runs until the input is used up or something failed; the failure is
    // kept for RethrowFailure().
    void Work() noexcept {
        for (;;) {
            Chunk* chunk = TakeSpare();
            if (chunk == nullptr) return;
            if (!ReadInto(chunk)) {
                GiveBack(chunk);
                return;
            }
            FormatChunkCatching(*chunk, job_);
            HandOver(chunk);
        }
    }

    void RethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    Chunk* TakeSpare() noexcept {
        std::unique_lock lock(mutex_);
        spareAvailable_.wait(lock, [this] { return stop_ || !spare_.empty() || pool_.size() < ring_.size(); });
        if (stop_) return nullptr;
        if (spare_.empty()) {
            try {
                pool_.push_back(std::make_unique<Chunk>(capacity_));
            } catch (...) {
                FailLocked(std::current_exception());
                return nullptr;
            }
            return pool_.back().get();
        }
        Chunk* chunk = spare_.back();
        spare_.pop_back();
        return chunk;
    }

    void GiveBack(Chunk* chunk) noexcept {
        std::lock_guard lock(mutex_);
        spare_.push_back(chunk);
        spareAvailable_.notify_one();
    }

    // False at the end of the input or after a read failure.
    bool ReadInto(Chunk* chunk) noexcept {
        std::lock_guard readLock(readMutex_);
        if (reader_.Finished()) return false;
        try {
            chunk->inSize = reader_.Next(chunk->in.get());
        } catch (...) {
            Fail(std::current_exception());
            return false;
        }
        if (chunk->inSize == 0) return false;
        chunk->seq = nextSeq_++;
        chunk->error = nullptr;
        return true;
    }

    void HandOver(Chunk* chunk) noexcept {
        std::unique_lock lock(mutex_);
        ring_[chunk->seq % ring_.size()] = chunk;
        if (writing_) return;  // the thread writing takes it in its turn
        writing_ = true;
        for (;;) {
            Chunk*& slot = ring_[nextToWrite_ % ring_.size()];
            if (stop_ || slot == nullptr || slot->seq != nextToWrite_) break;
            // Written outside the lock, so that the others go on meanwhile;
            // writing_ keeps it one writer.
            Chunk* next = slot;
            slot = nullptr;
            lock.unlock();
            std::exception_ptr failed = next->error;
            if (!failed) {
                try {
                    Emit(*next, sink_);
                } catch (...) {
                    failed = std::current_exception();
                }
            }
            lock.lock();
            ++nextToWrite_;
            spare_.push_back(next);
            spareAvailable_.notify_one();
            if (failed) FailLocked(failed);
        }
        writing_ = false;
    }

    void Fail(std::exception_ptr e) noexcept {
        std::lock_guard lock(mutex_);
        FailLocked(std::move(e));
    }

    void FailLocked(std::exception_ptr e) noexcept {
        if (!failure_) failure_ = std::move(e);
        stop_ = true;
        spareAvailable_.notify_all();
    }

    ChunkReader& reader_;
    const std::size_t capacity_;
    const BatchJob& job_;
    const BatchSink& sink_;

    std::mutex readMutex_;  // one reader at a time
    std::uint64_t nextSeq_ = 0;

    std::mutex mutex_;  // guards everything below
    std::condition_variable spareAvailable_;
    std::vector<std::unique_ptr<Chunk>> pool_;
    std::vector<Chunk*> spare_;
    // Formatted chunks not yet written, at seq % size: at most size chunks
    // are in flight, so no two share a place.
    std::vector<Chunk*> ring_;
    std::uint64_t nextToWrite_ = 0;
    bool writing_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
};

void RunShared(ChunkReader& reader, std::size_t capacity, unsigned jobs, const BatchJob& job,
               const BatchSink& sink) {
    SharedPipeline pipeline(reader, capacity, kChunksPerThread * jobs, job, sink);
    {
        std::vector<std::jthread> helpers;  // joined before the failure is looked at
        try {
            helpers.reserve(jobs - 1);
            for (unsigned i = 1; i < jobs; ++i) helpers.emplace_back([&pipeline] { pipeline.Work(); });
        } catch (const std::exception&) {
            // Fewer threads than asked still give the same output.
        }
        pipeline.Work();
    }
    pipeline.RethrowFailure();
}

}  // namespace

void RunBatch(int fd, const std::string& inputName, const BatchJob& job, const BatchSink& sink) {
    const unsigned jobs = job.jobs == 0 ? 1 : job.jobs;
    const std::size_t capacity =
        job.chunkBytes == 0 ? kDefaultChunkBytes : std::max(job.chunkBytes, kMinChunkBytes);
    ChunkReader reader(fd, inputName, capacity);
    if (jobs == 1) {
        RunSerial(reader, capacity, job, sink);
    } else {
        RunShared(reader, capacity, jobs, job, sink);
    }
}

}  // namespace pelq::cli
