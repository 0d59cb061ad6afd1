#include "main/batch/batch.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "derive/password.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "platform/error.h"

namespace pelq {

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
// Room for what stands in for an over-long line (31 bytes and a CR) and more.
constexpr std::size_t kMinChunkBytes = 64;

// Room behind a chunk's capacity for what stands in for an over-long line
// (see ChunkReader::PutId).
constexpr std::size_t kChunkSlack = kMaxIdBytes + 1;

// Reads the input in chunks that each end at a line end, so every chunk can
// be split on its own: a chunk ends after an LF, or after a CR that is known
// not to be the first half of CR LF. The first NUL ends the input. At the end
// of the input the last chunk holds the rest, ended or not. A line longer
// than a chunk is fed to a splitter of its own as it arrives and stands in
// the chunk as its ID.
class ChunkReader {
public:
    ChunkReader(const BatchInput& input, std::size_t capacity) : input_(input), capacity_(capacity) {
        carry_.reserve(capacity);
    }

    // Fills `buffer` (of the capacity given and kChunkSlack more) and returns
    // the length of the chunk in it; 0 only at the end of the input.
    std::size_t Next(char* buffer) {
        std::size_t fill = carry_.size();
        if (fill > 0) std::memcpy(buffer, carry_.data(), fill);
        carry_.clear();
        for (;;) {
            while (!atEnd_ && fill < capacity_) fill += Read(buffer + fill, capacity_ - fill);
            if (longLine_) {
                // The over-long line goes on up to the first line end.
                std::size_t end = 0;
                while (end < fill && buffer[end] != '\n' && buffer[end] != '\r') ++end;
                longLine_->Feed(std::string_view(buffer, end), [](std::string_view) {});
                if (end == fill && !atEnd_) {
                    fill = 0;
                    continue;
                }
                fill = PutId(buffer, end, fill);
                continue;  // read on into the room the line left
            }
            if (atEnd_) return fill;
            if (const std::size_t cut = LastCut(buffer, fill); cut > 0) {
                carry_.assign(buffer + cut, buffer + fill);
                return cut;
            }
            // The buffer is full with the start of one line, perhaps ended by
            // a CR that may yet be followed by its LF: the line goes on in a
            // splitter of its own.
            const std::size_t end = buffer[fill - 1] == '\r' ? fill - 1 : fill;
            longLine_.emplace();
            longLine_->Feed(std::string_view(buffer, end), [](std::string_view) {});
            if (end == fill) {
                fill = 0;
                continue;
            }
            fill = PutId(buffer, end, fill);
        }
    }

    // Nothing more to hand out.
    bool Finished() const noexcept { return atEnd_ && carry_.empty(); }

private:
    std::size_t Read(char* to, std::size_t room) {
        const std::size_t got = input_(to, room);
        if (got == 0) {
            atEnd_ = true;
        } else if (const void* nul = std::memchr(to, '\0', got)) {
            // What follows the first NUL is not part of the list.
            atEnd_ = true;
            return static_cast<std::size_t>(static_cast<const char*>(nul) - to);
        }
        return got;
    }

    // Replaces the over-long line's bytes [0, end) by a short line with the
    // same ID: the ID itself, and behind an ID cut off in blanks one byte
    // above 0x20 (so the blanks stay); of a line of blanks, one blank (the
    // line still exists). Returns the new fill.
    std::size_t PutId(char* buffer, std::size_t end, std::size_t fill) {
        Bytes id(1, ' ');
        longLine_->Finish([&id](std::string_view line) {
            if (line.empty()) return;
            id.assign(line);
            if (IsBlankByte(static_cast<unsigned char>(id.back()))) id += '~';
        });
        longLine_.reset();
        std::memmove(buffer + id.size(), buffer + end, fill - end);
        std::memcpy(buffer, id.data(), id.size());
        return id.size() + fill - end;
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

    const BatchInput& input_;
    std::size_t capacity_;
    std::vector<char> carry_;                 // the start of a line cut off by the last chunk
    std::optional<IdListSplitter> longLine_;  // an over-long line not yet ended
    bool atEnd_ = false;
};

// One chunk of input and what its lines give; reused from chunk to chunk,
// so after the first few the batch allocates little.
struct Chunk {
    explicit Chunk(std::size_t capacity) : in(new char[capacity + kChunkSlack]) {}

    std::unique_ptr<char[]> in;
    std::size_t inSize = 0;
    BatchPiece out;            // keeps its capacity from chunk to chunk
    std::exception_ptr error;  // the formatting failed
    std::uint64_t seq = 0;     // place in the input
};

struct BatchWork {
    const BatchJob& job;
    const BatchFormat& format;
    const BatchJoin& join;
};

// Splits a chunk into its lines' IDs (a chunk ends at a line end or the end
// of the input and holds no NUL) and adds each with its password.
void FormatChunk(Chunk& chunk, const BatchWork& work) {
    const BatchJob& job = work.job;
    ListDeriver deriver(
        job.passPhrase, job.length, job.useChars, job.md5Path,
        [&](std::string_view id, std::string_view password) { work.format(chunk.out, id, password); });
    auto onId = [&deriver](std::string_view id) { deriver.Add(id); };
    IdListSplitter splitter;
    splitter.Feed(std::string_view(chunk.in.get(), chunk.inSize), onId);
    splitter.Finish(onId);
    deriver.Finish();
}

void FormatChunkCatching(Chunk& chunk, const BatchWork& work) noexcept {
    try {
        FormatChunk(chunk, work);
    } catch (...) {
        chunk.error = std::current_exception();
    }
}

void Emit(Chunk& chunk, const BatchWork& work) {
    chunk.out.inputBytes = chunk.inSize;
    work.join(chunk.out);
    chunk.out.text.clear();
    chunk.out.rows.clear();
    chunk.out.mayShare.clear();
}

// One pass on the calling thread: read a chunk, format it, write it.
void RunSerial(ChunkReader& reader, std::size_t capacity, const BatchWork& work) {
    Chunk chunk(capacity);
    do {
        chunk.inSize = reader.Next(chunk.in.get());
        FormatChunk(chunk, work);
        Emit(chunk, work);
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
    SharedPipeline(ChunkReader& reader, std::size_t capacity, std::size_t maxChunks, const BatchWork& work)
        : reader_(reader), capacity_(capacity), work_(work), ring_(maxChunks, nullptr) {}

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
            FormatChunkCatching(*chunk, work_);
            HandOver(chunk);
        }
    }

    void RethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    Chunk* TakeSpare() noexcept {
        std::unique_lock lock(mutex_);
        spareAvailable_.wait(lock,
                             [this] { return stop_ || !spare_.empty() || pool_.size() < ring_.size(); });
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
                    Emit(*next, work_);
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
    const BatchWork& work_;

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

void RunShared(ChunkReader& reader, std::size_t capacity, unsigned jobs, const BatchWork& work) {
    SharedPipeline pipeline(reader, capacity, kChunksPerThread * jobs, work);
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

unsigned UsableProcessors() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

BatchInput ReadFromFd(int fd, std::string failureHead) {
    return [fd, head = std::move(failureHead)](char* to, std::size_t room) -> std::size_t {
        for (;;) {
            const ssize_t n = ::read(fd, to, room);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw SystemError(head, errno);
        }
    };
}

void RunBatch(const BatchInput& input, const BatchJob& job, const BatchFormat& format,
              const BatchJoin& join) {
    const unsigned jobs = job.jobs == 0 ? 1 : job.jobs;
    const std::size_t capacity =
        job.chunkBytes == 0 ? kDefaultChunkBytes : std::max(job.chunkBytes, kMinChunkBytes);
    ChunkReader reader(input, capacity);
    const BatchWork work{job, format, join};
    if (jobs == 1) {
        RunSerial(reader, capacity, work);
    } else {
        RunShared(reader, capacity, jobs, work);
    }
}

void RunExportBatch(const BatchInput& input, const BatchJob& job, std::string_view quote, char separator,
                    const std::function<void(std::string_view)>& sink, SharedPasswordFinder* shared) {
    RunBatch(
        input, job,
        [quote, separator, shared](BatchPiece& piece, std::string_view id, std::string_view password) {
            AppendExportLine(piece.text, id, password, quote, separator);
            if (shared && SharedPasswordFinder::MayShare(id)) piece.mayShare.emplace_back(id);
        },
        [&sink, shared](BatchPiece& piece) {
            if (!piece.text.empty()) sink(piece.text);
            if (shared) {
                for (const Bytes& id : piece.mayShare) shared->Add(id);
            }
        });
}

std::vector<IdRow> RunRowBatch(const BatchInput& input, const BatchJob& job, std::size_t inputBytes) {
    std::vector<IdRow> rows;
    RunBatch(
        input, job,
        [](BatchPiece& piece, std::string_view id, std::string_view password) {
            piece.rows.emplace_back(IdRow{Bytes(id), Bytes(password)});
        },
        [&](BatchPiece& piece) {
            if (rows.empty() && inputBytes > piece.inputBytes && piece.inputBytes > 0) {
                // Room for the whole list at the first chunk's rows per
                // byte, and a little more: the rows are moved once, and
                // room not reached is never touched.
                const double perByte =
                    static_cast<double>(piece.rows.size()) / static_cast<double>(piece.inputBytes);
                rows.reserve(static_cast<std::size_t>(perByte * static_cast<double>(inputBytes) * 1.05) + 64);
            }
            rows.insert(rows.end(), std::make_move_iterator(piece.rows.begin()),
                        std::make_move_iterator(piece.rows.end()));
        });
    return rows;
}

}  // namespace pelq
