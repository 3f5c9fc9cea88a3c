#include "stats/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "stats/schema.h"

namespace velmora::stats {

namespace {

// Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xFF is 11, SQLITE_CORRUPT. Without the mask such variants would count as Other.
DatabaseError::Kind kind_of(int status)
{
    const int primary = status & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? DatabaseError::Kind::Corrupt
                                                                 : DatabaseError::Kind::Other;
}

// Must be called right after the failing call, because SQLite keeps only the latest error of a
// connection.
[[noreturn]] void fail(sqlite3* db, std::string_view what)
{
    std::string message(what);
    DatabaseError::Kind kind = DatabaseError::Kind::Other;
    if (db != nullptr) {
        message += ": ";
        message += sqlite3_errmsg(db);
        kind = kind_of(sqlite3_extended_errcode(db));
    }
    throw DatabaseError(message, kind);
}

// SQLite takes file names as UTF-8 on every platform, while path::string() on Windows would give
// the local code page.
std::string utf8_name(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

int pragma_number(Database& db, const char* pragma)
{
    Statement query = db.prepare(std::string("PRAGMA ") + pragma);
    return query.step() ? static_cast<int>(query.integer(0)) : 0;
}

std::vector<std::string> column_strings(Database& db, std::string_view sql)
{
    std::vector<std::string> values;
    Statement query = db.prepare(sql);
    while (query.step())
        values.push_back(query.text(0));
    return values;
}

// The tables of the first schema, and nothing but them: how a database of
// the consoles from before the application_id is told from another
// program's.
bool has_our_tables(Database& db)
{
    const std::vector<std::string> tables =
        column_strings(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    const auto ours = [](const std::string& name) {
        return std::find(schema_tables.begin(), schema_tables.end(), name) != schema_tables.end();
    };
    // A subset of the known tables is enough here, but one unknown table makes the file foreign.
    // The check of the presentations columns below then also needs that table, since a missing one
    // yields no columns.
    if (tables.empty() || !std::all_of(tables.begin(), tables.end(), ours))
        return false;
    const std::vector<std::string> columns = column_strings(db, "SELECT name FROM pragma_table_info('presentations')");
    // Names must match in order as well as in number; the sizes are compared first because
    // std::equal with three iterators would run past a shorter second list.
    return columns.size() == presentation_columns.size() &&
           std::equal(columns.begin(), columns.end(), presentation_columns.begin());
}

void refuse_unless_ours(const DatabaseIdentity& identity, const std::filesystem::path& path)
{
    switch (identity.kind) {
    case DatabaseIdentity::Kind::Foreign:
        throw DatabaseError(utf8_name(path) + " is not a statistics database (another program's SQLite file); "
                                              "it is left as it is",
                            DatabaseError::Kind::NotOurs);
    case DatabaseIdentity::Kind::Newer:
        throw DatabaseError(utf8_name(path) + " was written by a newer version of this program (schema " +
                                std::to_string(identity.userVersion) + ")",
                            DatabaseError::Kind::Newer);
    // Empty, Ours and Unmarked pass. A read-only open therefore accepts an empty file or an older
    // schema and leaves it so.
    default:
        return;
    }
}

// Takes the database step by step to schema_version, each step in a
// transaction of its own that reads the version again: another program may
// have taken the same step meanwhile.
void bring_up_to_date(Database& db)
{
    for (;;) {
        bool done = false;
        // BEGIN IMMEDIATE takes the write lock before the version is read, so no other program can
        // move the version between the read and the step.
        in_transaction(db, [&] {
            const int version = pragma_number(db, "user_version");
            if (version >= schema_version) {
                done = true;
                return;
            }
            // Entry v leads from version v to v + 1: a file at 1 with schema_version 3 runs
            // entries 1 and 2, and a third pass finds nothing to do. Both marks live in the file's
            // header and commit or roll back together with the step.
            db.execute(schema_steps[static_cast<std::size_t>(version)]);
            db.execute("PRAGMA user_version = " + std::to_string(version + 1));
            db.execute("PRAGMA application_id = " + std::to_string(application_id));
        });
        if (done)
            return;
    }
}

// An open connection, closed by the Database that takes it.
sqlite3* open_connection(const std::filesystem::path& path, int flags)
{
    sqlite3* raw = nullptr;
    // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one
    // connection at the same time.
    const int status = sqlite3_open_v2(utf8_name(path).c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (status != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. Its message has to be copied
        // before the close, and the close is needed to free it.
        const std::string why = raw != nullptr ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close_v2(raw);
        throw DatabaseError("cannot open the statistics database " + utf8_name(path) + ": " + why, kind_of(status));
    }
    sqlite3_extended_result_codes(raw, 1);
    return raw;
}

}  // namespace

Database Database::open(const std::filesystem::path& path, Access access, int busy_timeout_ms)
{
    int flags = SQLITE_OPEN_READONLY;
    if (access == Access::ReadWrite) {
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        std::error_code ignored;
        // A folder that cannot be made is not reported here, as opening the file then fails with
        // an error of its own.
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // From here on db owns the connection, so an exception in the steps below closes it.
    Database db(open_connection(path, flags));
    sqlite3_busy_timeout(db.db_, busy_timeout_ms);

    // Who made it, before anything is written: the first statement reads the
    // file's header, so a file that is not a database fails here.
    const DatabaseIdentity identity = identify(db);
    refuse_unless_ours(identity, path);
    if (access == Access::ReadWrite) {
        // These come before the schema steps because SQLite ignores foreign_keys and refuses a
        // change of synchronous inside a transaction. WAL mode stays in the file; the other two
        // hold for this connection only.
        db.execute("PRAGMA journal_mode = WAL");
        db.execute("PRAGMA synchronous = FULL");
        db.execute("PRAGMA foreign_keys = ON");
        bring_up_to_date(db);
    }
    return db;
}

Database Database::openAsIs(const std::filesystem::path& path, Access access)
{
    // No busy timeout is set, so a locked file fails at once instead of waiting.
    return Database(open_connection(path, access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                                     : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
}

// The application_id decides first. Without one, only user_version 0 or 1 can still be ours, and
// the tables decide: none at version 0 is Empty, the known ones are Unmarked. Version 2 without an
// id is Foreign whatever it holds.
DatabaseIdentity identify(Database& db)
{
    DatabaseIdentity identity;
    identity.applicationId = pragma_number(db, "application_id");
    identity.userVersion = pragma_number(db, "user_version");
    if (identity.applicationId == application_id) {
        identity.kind =
            identity.userVersion > schema_version ? DatabaseIdentity::Kind::Newer : DatabaseIdentity::Kind::Ours;
    } else if (identity.applicationId != 0 || identity.userVersion > 1) {
        identity.kind = DatabaseIdentity::Kind::Foreign;
    } else if (column_strings(db, "SELECT name FROM sqlite_schema").empty()) {
        // A file with no tables but a version of 1 was marked by someone, so it is not taken for a
        // fresh one.
        identity.kind = identity.userVersion == 0 ? DatabaseIdentity::Kind::Empty : DatabaseIdentity::Kind::Foreign;
    } else {
        identity.kind = has_our_tables(db) ? DatabaseIdentity::Kind::Unmarked : DatabaseIdentity::Kind::Foreign;
    }
    return identity;
}

std::vector<std::string> integrity_problems(Database& db, int limit)
{
    // A limit of 0 or below is raised to 1, so at least one line can come back. A sound database
    // answers with the single row "ok", which becomes an empty list.
    std::vector<std::string> lines =
        column_strings(db, "PRAGMA integrity_check(" + std::to_string(std::max(limit, 1)) + ")");
    if (lines.size() == 1 && lines[0] == "ok")
        lines.clear();
    return lines;
}

std::string consistent_copy(Database& db)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(raw);
        throw DatabaseError("statistics database: no memory for a copy");
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> copy(raw, sqlite3_close_v2);
    // The destination comes first, and SQLite leaves an error of this call in the destination
    // connection, hence copy and not db in fail().
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", db.handle(), "main");
    if (backup == nullptr)
        fail(copy.get(), "statistics database: cannot copy");
    // All pages in one step: one read transaction, one moment of the file.
    const int status = sqlite3_backup_step(backup, -1);
    // Finishing comes before the status check, so the backup is released on failure too.
    sqlite3_backup_finish(backup);
    if (status != SQLITE_DONE)
        throw DatabaseError(std::string("statistics database: cannot copy: ") + sqlite3_errstr(status),
                            kind_of(status));
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a buffer of its own making, which the caller must release with
    // sqlite3_free.
    unsigned char* bytes = sqlite3_serialize(copy.get(), "main", &size, 0);
    if (bytes == nullptr)
        throw DatabaseError("statistics database: no memory for a copy");
    std::string file(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    sqlite3_free(bytes);
    return file;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// The old connection is closed before the other's is taken, and the source is left with null,
// which its destructor may close without effect.
Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Database::~Database()
{
    // close_v2 puts off the real close while statements are still open, so a Statement destroyed
    // later can still be finalized.
    sqlite3_close_v2(db_);
}

void Database::execute(std::string_view sql)
{
    // sqlite3_exec needs a terminated string, which a string_view does not promise.
    const std::string statements(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied before sqlite3_free releases it. Statements before the failing one
        // keep their effect unless a transaction surrounds them.
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw DatabaseError("statistics database: " + message, kind_of(sqlite3_extended_errcode(db_)));
    }
}

// Only the first statement in sql is compiled; use execute() for several.
Statement Database::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        fail(db_, "statistics database");
    return Statement(db_, statement);
}

std::int64_t Database::last_insert_id() const
{
    return sqlite3_last_insert_rowid(db_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), statement_(std::exchange(other.statement_, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = other.db_;
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

// SQLite refuses to bind while a statement is part-way through its rows, so call reset() before
// binding again after step().
Statement& Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK)
        fail(db_, "statistics database");
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK)
        fail(db_, "statistics database");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before
    // step().
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "statistics database");
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK)
        fail(db_, "statistics database");
    return *this;
}

bool Statement::step()
{
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW)
        return true;
    if (status == SQLITE_DONE)
        return false;
    fail(db_, "statistics database");
}

// sqlite3_reset repeats the error of the last run, which step() has already thrown, so its result
// is not used.
void Statement::reset()
{
    sqlite3_reset(statement_);
}

// Ask this before reading the column as another type: a conversion leaves the reported type
// undefined. The getters cannot tell NULL, since it reads as 0, 0.0 or an empty string.
bool Statement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const
{
    const auto* bytes = sqlite3_column_text(statement_, column);
    // The byte count is asked after the text, as it then counts the UTF-8 form; using it keeps
    // zero bytes inside the text.
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes),
                                          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                            : std::string();
}

// An empty variable counts as unset. A relative XDG_STATE_HOME such as "state" is passed over for
// HOME, so the database does not depend on the current folder.
std::optional<std::filesystem::path> default_database_path()
{
#ifdef _WIN32
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0')
        return std::filesystem::path(local) / L"velmora" / L"statistics.db";
    return std::nullopt;
#else
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
        return std::filesystem::path(state) / "velmora" / "statistics.db";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local" / "state" / "velmora" / "statistics.db";
    return std::nullopt;
#endif
}

}  // namespace velmora::stats
