#include "stats/database.h"

#include <sqlite3.h>

#include <cstdlib>
#include <system_error>
#include <utility>

#include "stats/schema.h"

namespace velmora::stats {

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what)
{
    std::string message(what);
    if (db != nullptr) {
        message += ": ";
        message += sqlite3_errmsg(db);
    }
    throw DatabaseError(message);
}

std::string utf8_name(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

int user_version(Database& db)
{
    Statement query = db.prepare("PRAGMA user_version");
    return query.step() ? static_cast<int>(query.integer(0)) : 0;
}

}  // namespace

Database Database::open(const std::filesystem::path& path, Access access, int busy_timeout_ms)
{
    int flags = SQLITE_OPEN_READONLY;
    if (access == Access::ReadWrite) {
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        std::error_code ignored;
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ignored);
    }
    sqlite3* raw = nullptr;
    const int status = sqlite3_open_v2(utf8_name(path).c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Database db(raw);  // closes the handle whatever happens next
    if (status != SQLITE_OK)
        fail(raw, "cannot open the statistics database " + utf8_name(path));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busy_timeout_ms);

    // The first statement reads the file's header: a file that is not a
    // database fails here.
    const int version = user_version(db);
    if (version > schema_version)
        throw DatabaseError(utf8_name(path) + " was written by a newer version of this program (schema " +
                            std::to_string(version) + ")");
    if (access == Access::ReadWrite) {
        db.execute("PRAGMA journal_mode = WAL");
        db.execute("PRAGMA synchronous = FULL");
        db.execute("PRAGMA foreign_keys = ON");
        in_transaction(db, [&] {
            db.execute(schema_sql);
            db.execute("PRAGMA user_version = " + std::to_string(schema_version));
        });
    }
    return db;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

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
    sqlite3_close_v2(db_);
}

void Database::execute(std::string_view sql)
{
    const std::string statements(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw DatabaseError("statistics database: " + message);
    }
}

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

void Statement::reset()
{
    sqlite3_reset(statement_);
}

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
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes),
                                          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                            : std::string();
}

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
