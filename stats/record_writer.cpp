#include "stats/record_writer.h"

#include "core/file_store.h"

#include <system_error>

namespace velmora::stats {

RecordWriter::RecordWriter(std::unique_ptr<RecordStore> store, RecordStore::Say say)
    : store_(std::move(store)),
      say_(std::move(say)),
      thread_([this] { run(); })
{
}

RecordWriter::~RecordWriter()
{
    {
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
        if (queue_.size() >= kQueueLimit) {
            if (!droppedSaid_)
                say_("the statistics cannot keep up with the show: records are being dropped");
            droppedSaid_ = true;
            return;
        }
        queue_.push_back(std::move(record));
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

void RecordWriter::replaceFile(std::filesystem::path path, std::string text)
{
    {
        std::lock_guard lock(mutex_);
        file_ = FileText{std::move(path), std::move(text)};
    }
    wake_.notify_one();
}

void RecordWriter::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !file_ && !nudged_ && !busy_; });
}

std::optional<StoredCounters> RecordWriter::stored() const
{
    std::lock_guard lock(mutex_);
    return stored_;
}

bool RecordWriter::databaseUsable() const
{
    std::lock_guard lock(mutex_);
    return usable_;
}

std::size_t RecordWriter::recordsHeld() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

std::int64_t RecordWriter::powerLossesClosed() const
{
    std::lock_guard lock(mutex_);
    return powerLosses_;
}

void RecordWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || file_ || nudged_; });
        const bool last = stopping_;
        std::deque<Record> records = std::move(queue_);
        queue_.clear();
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
        stored_ = store_->stored();
        usable_ = store_->usable();
        held_ = store_->held();
        powerLosses_ = store_->powerLossesClosed();
        idle_.notify_all();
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
        const bool replaced = files::replace_file(file->path, file->text);
        if (!replaced && !fileFailureSaid_)
            say_("the metrics file " + file->path.string() + " cannot be written; trying again with each update");
        fileFailureSaid_ = !replaced;
    }
}

}  // namespace velmora::stats
