/*
 * Carries records from the threads that submit them to a single writer thread, the one that works
 * with the store. Callers change the queue, the pending file and the flags under mutex_ and signal
 * wake_. run() takes all of it in one go, lets handle() write with the lock released, then copies
 * the store's figures back under the lock and signals idle_. The store has no lock here, so other
 * threads must ask status() instead of reading it.
 */
#include "stats/record_writer.h"

#include "core/file_store.h"

#include <system_error>
#include <utility>
#include <variant>

namespace velmora::stats {

// At the cap, deltas that find no others waiting go to overflow_. That happens only while records_
// is full, so with a limit above zero empty() can look at records_ alone.
bool RecordQueue::push(Record record)
{
    if (records_.size() < limit_) {
        records_.push_back(std::move(record));
        return true;
    }
    const auto* deltas = std::get_if<CounterDeltas>(&record);
    if (deltas == nullptr) {
        ++dropped_;
        return false;
    }
    // Deltas add up in any order: the latest deltas waiting take them.
    for (auto waiting = records_.rbegin(); waiting != records_.rend(); ++waiting) {
        if (auto* sum = std::get_if<CounterDeltas>(&*waiting)) {
            sum->lampMs += deltas->lampMs;
            sum->motorSteps += deltas->motorSteps;
            return true;
        }
    }
    if (!overflow_)
        overflow_.emplace();
    overflow_->lampMs += deltas->lampMs;
    overflow_->motorSteps += deltas->motorSteps;
    return true;
}

std::deque<Record> RecordQueue::take()
{
    std::deque<Record> records = std::move(records_);
    // A moved-from deque is valid but its content is unspecified; clearing it makes the queue
    // surely empty.
    records_.clear();
    if (overflow_)
        records.push_back(*std::exchange(overflow_, std::nullopt));
    return records;
}

RecordWriter::RecordWriter(std::unique_ptr<RecordStore> store, RecordStore::Say say)
    : store_(std::move(store)),
      say_(std::move(say)),
      queue_(kQueueLimit),
      thread_([this] { run(); })
{
}

RecordWriter::~RecordWriter()
{
    {
        // Set under the lock: otherwise the writer could test its condition, miss the change and
        // sleep through the signal, and join() would wait forever.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RecordWriter::submit(Record record)
{
    {
        std::lock_guard lock(mutex_);
        if (!queue_.push(std::move(record))) {
            // say_ runs with the lock held here, so it must not call back into this writer.
            if (!droppedSaid_)
                say_("the statistics cannot keep up with the show: records are being dropped (the lamp and "
                     "motor counters are kept)");
            droppedSaid_ = true;
            return;
        }
    }
    wake_.notify_one();
}

void RecordWriter::nudge()
{
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_one();
}

void RecordWriter::replaceFile(std::filesystem::path path, FileRender render)
{
    {
        std::lock_guard lock(mutex_);
        file_ = FileText{std::move(path), std::move(render)};
    }
    wake_.notify_one();
}

void RecordWriter::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    // busy_ covers records already taken from the queue but still being written; without it the
    // wait could end too early.
    idle_.wait(lock, [this] { return queue_.empty() && !file_ && !nudged_ && !busy_; });
}

WriterStatus RecordWriter::status() const
{
    std::lock_guard lock(mutex_);
    WriterStatus status = status_;
    status.recordsDropped = queue_.dropped();
    return status;
}

// Reads the store itself because status_ is renewed only after handle() returns: a file made from
// status_ would lag one round. The caller must not hold mutex_, which is taken here for the drops.
WriterStatus RecordWriter::storeStatus() const
{
    WriterStatus status;
    status.stored = store_->stored();
    status.databaseUsable = store_->usable();
    status.recordsHeld = store_->held();
    status.interruptedClosed = store_->interruptedClosed();
    status.corruptReplaced = store_->corruptReplaced();
    std::lock_guard lock(mutex_);
    status.recordsDropped = queue_.dropped();
    return status;
}

void RecordWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || file_ || nudged_; });
        const bool last = stopping_;
        std::deque<Record> records = queue_.take();
        std::optional<FileText> file = std::move(file_);
        file_.reset();
        const bool work = !records.empty() || file || nudged_ || last;
        nudged_ = false;
        busy_ = true;
        lock.unlock();
        if (work)
            handle(std::move(records), std::move(file));
        lock.lock();
        busy_ = false;
        status_.stored = store_->stored();
        status_.databaseUsable = store_->usable();
        status_.recordsHeld = store_->held();
        status_.interruptedClosed = store_->interruptedClosed();
        status_.corruptReplaced = store_->corruptReplaced();
        idle_.notify_all();
        // Records that came during the last round get another one: stopping_ stays set, so the
        // wait above returns at once.
        if (last && queue_.empty())
            return;
    }
}

void RecordWriter::handle(std::deque<Record> records, std::optional<FileText> file)
{
    for (Record& record : records)
        store_->hold(std::move(record));
    store_->write();
    if (file) {
        std::error_code ignored;  // a folder that cannot be made fails the replace below
        if (file->path.has_parent_path())
            std::filesystem::create_directories(file->path.parent_path(), ignored);
        // Not flushed to the disk: the file is made anew every 15 s, and one
        // lost in a power cut is made again at the next start.
        const bool replaced = files::replace_file(file->path, file->render(storeStatus()), files::Durability::Lazy);
        // Said once per run of failures: fail, fail, success, fail gives two lines.
        if (!replaced && !fileFailureSaid_)
            say_("the metrics file " + file->path.string() + " cannot be written; trying again with each update");
        fileFailureSaid_ = !replaced;
    }
}

}  // namespace velmora::stats
