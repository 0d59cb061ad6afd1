#include "cli/batch_run.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "derive/password.h"
#include "main/export.h"
#include "main/idlist.h"
#include "platform/error.h"

namespace pelq::cli {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// IDs derived as one unit of work: large enough that handing blocks between
// threads costs little, small enough that the blocks in flight stay small.
constexpr std::size_t kBlockIds = 8 * 1024;

struct Block {
    std::vector<Bytes> ids;
    Bytes text;
    std::exception_ptr error;
    bool done = false;
};

void DeriveBlock(Block& block, const BatchJob& job) noexcept {
    try {
        block.text.clear();
        for (const Bytes& id : block.ids) {
            if (id.empty()) {
                AppendExportLine(block.text, id, {}, job.quote, job.separator);
            } else {
                const Bytes password = DerivePassword(job.passPhrase, id, job.length, job.useChars);
                AppendExportLine(block.text, id, password, job.quote, job.separator);
            }
        }
    } catch (...) {
        block.error = std::current_exception();
    }
}

// Threads that derive submitted blocks in any order; the caller waits for
// each block in its own order.
class DeriveThreads {
public:
    DeriveThreads(unsigned count, const BatchJob& job) : job_(job) {
        try {
            for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked still give the same output.
            if (threads_.empty()) throw;
        }
    }

    ~DeriveThreads() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    DeriveThreads(const DeriveThreads&) = delete;
    DeriveThreads& operator=(const DeriveThreads&) = delete;

    void Submit(Block* block) {
        {
            std::lock_guard lock(mutex_);
            block->done = false;
            queue_.push_back(block);
        }
        work_.notify_one();
    }

    void Wait(const Block* block) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [block] { return block->done; });
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            Block* block = queue_.front();
            queue_.pop_front();
            lock.unlock();
            DeriveBlock(*block, job_);
            lock.lock();
            block->done = true;
            done_.notify_all();
        }
    }

    const BatchJob& job_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<Block*> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

void RunBatch(int fd, const std::string& inputName, const BatchJob& job, const BatchSink& sink) {
    const unsigned jobs = job.jobs == 0 ? 1 : job.jobs;
    // Blocks waiting to be written, oldest first, and blocks to reuse. They
    // are declared before the threads so that the threads stop first.
    std::deque<std::unique_ptr<Block>> inFlight;
    std::vector<std::unique_ptr<Block>> spare;
    std::optional<DeriveThreads> threads;
    if (jobs > 1) threads.emplace(jobs, job);
    // Enough blocks queued to keep every thread busy while the oldest is
    // written; the bound keeps memory flat.
    const std::size_t maxInFlight = jobs > 1 ? 2 * static_cast<std::size_t>(jobs) : 1;

    auto take = [&spare] {
        if (spare.empty()) return std::make_unique<Block>();
        std::unique_ptr<Block> block = std::move(spare.back());
        spare.pop_back();
        block->ids.clear();
        block->error = nullptr;
        return block;
    };
    auto writeOldest = [&] {
        std::unique_ptr<Block> block = std::move(inFlight.front());
        inFlight.pop_front();
        if (threads) threads->Wait(block.get());
        if (block->error) std::rethrow_exception(block->error);
        sink(block->text);
        spare.push_back(std::move(block));
    };
    auto submit = [&](std::unique_ptr<Block> block) {
        if (inFlight.size() >= maxInFlight) writeOldest();
        if (threads) {
            threads->Submit(block.get());
        } else {
            DeriveBlock(*block, job);
        }
        inFlight.push_back(std::move(block));
    };

    std::vector<char> buffer(kReadSize);
    IdListSplitter splitter;
    std::unique_ptr<Block> current = take();
    current->ids.reserve(kBlockIds);
    while (!splitter.Done()) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error("cannot read " + inputName + " (" + std::strerror(errno) + ")");
        }
        if (n == 0) break;
        splitter.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), current->ids);
        if (current->ids.size() >= kBlockIds) {
            submit(std::move(current));
            current = take();
            current->ids.reserve(kBlockIds);
        }
    }
    splitter.Finish(current->ids);
    if (!current->ids.empty()) submit(std::move(current));
    while (!inFlight.empty()) writeOldest();
}

}  // namespace pelq::cli
