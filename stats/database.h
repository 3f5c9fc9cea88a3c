#pragma once
// A small owner of one SQLite connection to the statistics database, opened
// the way every program of this system opens it: write-ahead log, full sync
// (a record written survives the mains switch), a busy wait instead of an
// immediate "database is locked", and the schema made if missing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::stats {

// What went wrong with the database, with SQLite's own text.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement;

class Database {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Opens (ReadWrite: creates, with its folder) the database at `path`.
    // Throws DatabaseError when it cannot be opened or is not a database of
    // this schema (corrupt, another program's file, a newer schema).
    static Database open(const std::filesystem::path& path, Access access, int busy_timeout_ms = 2000);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Runs statements that return no rows. Throws DatabaseError.
    void execute(std::string_view sql);
    Statement prepare(std::string_view sql);
    std::int64_t last_insert_id() const;

    sqlite3* handle() const { return db_; }

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

// A prepared statement. Parameters are bound by position (1-based);
// step() returns true while there is a row to read.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bindNull(int index);

    bool step();
    void reset();  // ready to run again; bindings kept

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// Runs `work` inside BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows if
// it throws.
template <typename Work>
void in_transaction(Database& db, Work&& work)
{
    db.execute("BEGIN IMMEDIATE");
    try {
        work();
        db.execute("COMMIT");
    } catch (...) {
        try {
            db.execute("ROLLBACK");
        } catch (const DatabaseError&) {
            // SQLite may already have rolled back on its own.
        }
        throw;
    }
}

// The statistics database of this user: $XDG_STATE_HOME/velmora/statistics.db,
// or ~/.local/state/velmora/statistics.db where XDG_STATE_HOME is unset or
// not absolute; on Windows %LOCALAPPDATA%\velmora\statistics.db. Nothing when
// no home folder is known.
std::optional<std::filesystem::path> default_database_path();

}  // namespace velmora::stats
