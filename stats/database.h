#pragma once
// A small owner of one SQLite connection to the statistics database, opened
// the way every program of this system opens it: write-ahead log, full sync
// (a record written survives the mains switch), a busy wait instead of an
// immediate "database is locked", and the schema made or brought up to date
// (schema.h). Only our own databases are opened: another program's SQLite
// file is refused before anything in it is changed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::stats {

// What went wrong with the database, with SQLite's own text.
class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        Other,    // locked, unreadable, a full disk, a bad statement...
        Corrupt,  // not a database, or a damaged one (SQLite's CORRUPT, NOTADB)
        NotOurs,  // another program's SQLite file
        Newer,    // ours, from a newer version of this program
    };

    explicit DatabaseError(const std::string& what, Kind kind = Kind::Other) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class Statement;

class Database {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Opens (ReadWrite: creates, with its folder) the database at `path`.
    // ReadWrite marks a database made before the application_id and brings
    // an older schema up to date. Throws DatabaseError when it cannot be
    // opened or is not a database of ours (corrupt, another program's file,
    // a newer schema), having changed nothing in the file.
    static Database open(const std::filesystem::path& path, Access access, int busy_timeout_ms = 2000);
    // Opens the file as it is, whoever made it, with no checks and no
    // changes: ReadOnly for looking at it (identify(), integrity_problems()),
    // ReadWrite (creating it) for tests that make the files of others.
    static Database openAsIs(const std::filesystem::path& path, Access access = Access::ReadOnly);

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

// Who made a database, by its header and tables.
struct DatabaseIdentity {
    enum class Kind {
        Empty,     // no tables and no marks yet: becomes ours when written
        Ours,      // our application_id, a schema this program knows
        Unmarked,  // our tables without the application_id (the first consoles)
        Foreign,   // another program's
        Newer,     // our application_id, a schema from a newer version
    };
    Kind kind = Kind::Empty;
    std::int32_t applicationId = 0;
    int userVersion = 0;
};

// Reads the header and the table list only; throws DatabaseError (Corrupt)
// for a file that is not a database.
DatabaseIdentity identify(Database& db);

// SQLite's integrity check: nothing when it finds the database sound, else
// its lines (at most `limit`).
std::vector<std::string> integrity_problems(Database& db, int limit = 20);

// The whole database as one consistent file's bytes (SQLite's online backup
// into memory): a snapshot of one moment, also while another program writes.
std::string consistent_copy(Database& db);

// The statistics database of this user: $XDG_STATE_HOME/velmora/statistics.db,
// or ~/.local/state/velmora/statistics.db where XDG_STATE_HOME is unset or
// not absolute; on Windows %LOCALAPPDATA%\velmora\statistics.db. Nothing when
// no home folder is known.
std::optional<std::filesystem::path> default_database_path();

}  // namespace velmora::stats
