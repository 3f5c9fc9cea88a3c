#pragma once
// The statistics' own thread: it takes the console's records from a bounded
// queue and writes them through a RecordStore, and replaces the metrics file,
// so that neither a synced write nor a locked database ever holds the
// engine's thread.

#include "stats/record_store.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velmora::stats {

// The records waiting for the writer thread, at most `limit` of them: the
// thread only lags that far when the disk stalls for minutes. At the cap,
// counter deltas are added to the deltas already waiting (the lamp's hours
// are never lost); any other record is dropped and counted. Not
// thread-safe: the writer holds its lock around it.
class RecordQueue {
public:
    explicit RecordQueue(std::size_t limit) : limit_(limit) {}

    // False when the record was dropped.
    bool push(Record record);
    // Everything waiting, in order, and the queue empty again.
    std::deque<Record> take();

    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }
    std::int64_t dropped() const { return dropped_; }

private:
    std::size_t limit_;
    std::deque<Record> records_;
    // Deltas that came at the cap, with no deltas waiting to add them to.
    std::optional<CounterDeltas> overflow_;
    std::int64_t dropped_ = 0;
};

// What the writer knows of its store, copied after each round.
struct WriterStatus {
    std::optional<StoredCounters> stored;  // none until the database was read
    bool databaseUsable = false;
    std::size_t recordsHeld = 0;
    std::int64_t interruptedClosed = 0;
    std::int64_t corruptReplaced = 0;
    std::int64_t recordsDropped = 0;
};

class RecordWriter {
public:
    // Makes a file's text on the writer's thread, from what the store holds
    // once the records submitted before it are written.
    using FileRender = std::function<std::string(const WriterStatus&)>;

    static constexpr std::size_t kQueueLimit = 10'000;

    RecordWriter(std::unique_ptr<RecordStore> store, RecordStore::Say say);
    ~RecordWriter();  // writes what is queued, then ends the thread
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Thread-safe and quick: never waits for the disk. At the queue's cap a
    // record other than counter deltas is dropped, said once and counted.
    void submit(Record record);
    // Asks for a write (or a new attempt, when due) without a record.
    void nudge();
    // Replaces `path` by what `render` makes of the store once the records
    // submitted so far are written; a newer one replaces one not yet used.
    void replaceFile(std::filesystem::path path, FileRender render);

    // Waits until everything submitted so far has been handled.
    void waitUntilIdle();

    // What the store knows, copied after each write.
    WriterStatus status() const;
    std::optional<StoredCounters> stored() const { return status().stored; }
    bool databaseUsable() const { return status().databaseUsable; }
    std::size_t recordsHeld() const { return status().recordsHeld; }
    std::int64_t interruptedClosed() const { return status().interruptedClosed; }
    std::int64_t corruptReplaced() const { return status().corruptReplaced; }
    std::int64_t recordsDropped() const { return status().recordsDropped; }

private:
    struct FileText {
        std::filesystem::path path;
        FileRender render;
    };

    void run();
    void handle(std::deque<Record> records, std::optional<FileText> file);
    WriterStatus storeStatus() const;  // the store's, and the queue's drops (takes the lock)

    std::unique_ptr<RecordStore> store_;
    RecordStore::Say say_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    RecordQueue queue_;
    std::optional<FileText> file_;
    bool nudged_ = false;
    bool busy_ = false;
    bool stopping_ = false;
    bool droppedSaid_ = false;
    bool fileFailureSaid_ = false;
    // Copied from the store after each round.
    WriterStatus status_;

    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace velmora::stats
