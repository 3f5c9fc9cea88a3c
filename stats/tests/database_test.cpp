/*
 * Checks how a statistics database file is opened, recognised, upgraded, copied and rolled back,
 * using real files in a temporary folder. Most tests prepare a file, often through openAsIs, then
 * open it with Database::open and look at what came out: the mark, the version, the rows or the
 * kind of DatabaseError. Connections sit in inner blocks or temporaries where a test needs the
 * file closed before it reads, damages or reopens it. The last test, one per platform, covers the
 * default path and changes the process environment.
 */
#include "core/tests/portable_test_support.h"
#include "stats/database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "stats/schema.h"

#include "device/tests/temp_folder.h"

namespace velmora::stats {
namespace {

using device::testing::TempFolder;

std::int64_t counter(Database& db, std::string_view name)
{
    // The name is the primary key of counters, so at most one row comes back.
    Statement query = db.prepare("SELECT value FROM counters WHERE name = ?");
    query.bind(1, name);
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function returning a
    // number cannot do.
    EXPECT_TRUE(query.step());
    return query.integer(0);
}

TEST(StatisticsDatabase, IsMadeWithItsFolderAndOpensAgainWithWhatWasWritten)
{
    TempFolder folder;
    const auto path = folder.path() / "state" / "velmora" / "statistics.db";
    {
        // This connection ends with the block, so the 1500 checked below has to come from the file
        // and not from an open connection.
        Database db = Database::open(path, Database::Access::ReadWrite);
        Statement query = db.prepare("PRAGMA journal_mode");
        ASSERT_TRUE(query.step());
        EXPECT_EQ(query.text(0), "wal");
        db.execute("UPDATE counters SET value = value + 1500 WHERE name = 'lamp_ms_current'");
    }
    Database again = Database::open(path, Database::Access::ReadWrite);
    // The schema seeds each counter with 0, so adding 1500 gives exactly 1500, while the lifetime
    // counter, never touched here, still reads 0.
    EXPECT_EQ(counter(again, "lamp_ms_current"), 1500);
    Database reader = Database::open(path, Database::Access::ReadOnly);
    EXPECT_EQ(counter(reader, "lamp_ms_lifetime"), 0);
}

TEST(StatisticsDatabase, RefusesFilesItCannotUse)
{
    TempFolder folder;
    const auto garbage = folder.path() / "garbage.db";
    // The temporary stream is flushed and closed at the end of this statement, so the whole block
    // is on disk before the open below. It lacks the header every SQLite file starts with.
    std::ofstream(garbage) << std::string(4096, 'x');
    EXPECT_THROW(Database::open(garbage, Database::Access::ReadWrite), DatabaseError);

    // Read-only access must not make a database where there is none; the same open with ReadWrite
    // would create it.
    EXPECT_THROW(Database::open(folder.path() / "missing.db", Database::Access::ReadOnly), DatabaseError);

    const auto newer = folder.path() / "newer.db";
    // 99 is above schema_version (3). The temporary Database closes at the semicolon, so the next
    // line opens the file afresh.
    Database::open(newer, Database::Access::ReadWrite).execute("PRAGMA user_version = 99");
    EXPECT_THROW(Database::open(newer, Database::Access::ReadWrite), DatabaseError);
}

// Reads in binary mode, so that Windows translates no line ends and two results can be compared
// byte for byte. A file that cannot be opened gives an empty string, not an error.
std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::int64_t number(Database& db, const std::string& sql)
{
    Statement query = db.prepare(sql);
    EXPECT_TRUE(query.step()) << sql;
    return query.integer(0);
}

// A database as the consoles before the application_id made it: the first
// schema, user_version 1 (or 0, the very first), a presentation cut by a
// power loss and one left open.
void make_first_schema(const std::filesystem::path& path, int userVersion)
{
    // openAsIs, because Database::open with write access would mark the new file and bring it to
    // the latest schema.
    Database old = Database::openAsIs(path, Database::Access::ReadWrite);
    old.execute(schema_steps[0]);
    old.execute("PRAGMA user_version = " + std::to_string(userVersion));
    // The ids are given and do not start at 1, so an upgrade that renumbered the rows while
    // copying the table would be noticed. The NULL language and outcome of row 8 pass their
    // CHECKs, since SQLite rejects a row only when a CHECK is false.
    old.execute("INSERT INTO presentations (id, started_ms, ended_ms, local_date, local_hour, mode, language, "
                "slides_shown, slides_in_drum, outcome) VALUES "
                "(7, 1000, NULL, '2026-12-15', 23, 'A', 1, 4, 10, 'power_loss'), "
                "(8, 2000, NULL, '2026-12-16', 9, 'D', NULL, 2, 10, NULL)");
    // A value other than the seeded 0 shows whether running the first step again over these tables
    // resets the counter.
    old.execute("UPDATE counters SET value = 4321 WHERE name = 'motor_steps'");
}

// Files that are not ours: refused by both accesses, and left byte for byte
// as they were.
TEST(StatisticsDatabase, AnotherProgramsSqliteFileIsRefusedAndLeftAsItIs)
{
    // The mark decides between the two kinds. Version 5 without it is NotOurs, though 5 is also
    // above schema_version; only the last case carries it, 1447908180 being 0x564D5354 in decimal,
    // and is therefore Newer.
    const struct {
        const char* name;
        const char* sql;
        DatabaseError::Kind kind;
    } cases[] = {
        {"its own tables", "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES (1, 'x')",
         DatabaseError::Kind::NotOurs},
        {"its own tables, write-ahead log",
         "PRAGMA journal_mode = WAL; CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('x')",
         DatabaseError::Kind::NotOurs},
        {"our tables and one more",
         "CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL); "
         "CREATE TABLE mail (text TEXT)",
         DatabaseError::Kind::NotOurs},
        {"a table named like ours, other columns", "CREATE TABLE presentations (title TEXT)",
         DatabaseError::Kind::NotOurs},
        {"another application id, no tables", "PRAGMA application_id = 1234", DatabaseError::Kind::NotOurs},
        {"a numbered schema of its own, no tables", "PRAGMA user_version = 5", DatabaseError::Kind::NotOurs},
        {"ours, from a newer version", "PRAGMA application_id = 1447908180; PRAGMA user_version = 99",
         DatabaseError::Kind::Newer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.path() / "other.db";
        // The connection closes at the end of this statement. For the write-ahead log case that
        // moves the log's content into the main file, so the bytes read next are complete.
        Database::openAsIs(path, Database::Access::ReadWrite).execute(c.sql);
        const std::string before = file_bytes(path);
        for (const auto access : {Database::Access::ReadWrite, Database::Access::ReadOnly}) {
            try {
                Database::open(path, access);
                // Reached only when open does not throw. EXPECT_THROW would check the type of the
                // exception but not its kind.
                ADD_FAILURE() << "opened";
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.kind(), c.kind) << error.what();
            }
        }
        // Compared after both accesses, so a change by either one fails. Even a switch of journal
        // mode would show, as SQLite keeps that in the file header.
        EXPECT_EQ(file_bytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "other.db-journal"));
    }
}

TEST(StatisticsDatabase, ANewOrEmptyFileBecomesOursMarkedAndAtTheLatestSchema)
{
    TempFolder folder;
    // Leaves a file of zero bytes, while new.db does not exist at all; both have to end up the
    // same.
    std::ofstream(folder.path() / "empty.db").close();
    for (const char* name : {"empty.db", "new.db"}) {
        SCOPED_TRACE(name);
        Database db = Database::open(folder.path() / name, Database::Access::ReadWrite);
        EXPECT_EQ(number(db, "PRAGMA application_id"), application_id);
        EXPECT_EQ(number(db, "PRAGMA user_version"), schema_version);
        EXPECT_EQ(identify(db).kind, DatabaseIdentity::Kind::Ours);
        // The outcome 'interrupted' is allowed only by the CHECK of the second step, so this
        // insert would throw if the table still had its first form.
        db.execute("INSERT INTO presentations (started_ms, local_date, local_hour, mode, slides_in_drum, outcome) "
                   "VALUES (1, '2026-12-16', 9, 'A', 10, 'interrupted')");
    }
}

// The consoles before the mark numbered their schema 1 (the very first 0):
// read as they are, and upgraded step by step by a writer, rows kept.
TEST(StatisticsDatabase, AFirstSchemaDatabaseIsReadAsItIsAndUpgradedByAWriter)
{
    // Version 0 runs all three steps, the first over tables that already exist; version 1 starts
    // at the second step.
    for (const int version : {0, 1}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        const auto path = folder.path() / "statistics.db";
        make_first_schema(path, version);
        const std::string before = file_bytes(path);
        {
            Database reader = Database::open(path, Database::Access::ReadOnly);
            EXPECT_EQ(identify(reader).kind, DatabaseIdentity::Kind::Unmarked);
            EXPECT_EQ(number(reader, "SELECT value FROM counters WHERE name = 'motor_steps'"), 4321);
        }
        // The reader is closed by now, so this shows that reading neither marked nor upgraded the
        // file.
        EXPECT_EQ(file_bytes(path), before);

        Database db = Database::open(path, Database::Access::ReadWrite);
        EXPECT_EQ(number(db, "PRAGMA application_id"), application_id);
        EXPECT_EQ(number(db, "PRAGMA user_version"), schema_version);
        // The upgrade copies old outcomes as they are and does not turn 'power_loss' into
        // 'interrupted'.
        EXPECT_EQ(number(db, "SELECT COUNT(*) FROM presentations WHERE id = 7 AND outcome = 'power_loss'"), 1);
        EXPECT_EQ(number(db, "SELECT COUNT(*) FROM presentations WHERE id = 8 AND outcome IS NULL"), 1);
        EXPECT_EQ(number(db, "SELECT value FROM counters WHERE name = 'motor_steps'"), 4321);
        // Dropping the old presentations table drops its index too, so the second step has to
        // create it again.
        EXPECT_EQ(number(db, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'presentations_by_time'"), 1);
        db.execute("UPDATE presentations SET outcome = 'interrupted' WHERE id = 8");
        // The rebuilt table must accept the new outcome and still refuse unknown ones.
        EXPECT_THROW(db.execute("UPDATE presentations SET outcome = 'lost' WHERE id = 8"), DatabaseError);
        // Opening again finds nothing left to do.
        Database again = Database::open(path, Database::Access::ReadWrite);
        EXPECT_EQ(number(again, "SELECT COUNT(*) FROM presentations"), 2);
    }
}

TEST(StatisticsDatabase, GarbageIsCorruptAndADamagedDatabaseFailsItsIntegrityCheck)
{
    TempFolder folder;
    const auto garbage = folder.path() / "garbage.db";
    std::ofstream(garbage) << std::string(4096, 'x');
    try {
        Database::open(garbage, Database::Access::ReadWrite);
        ADD_FAILURE() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::Corrupt) << error.what();
    }

    const auto damaged = folder.path() / "damaged.db";
    {
        Database db = Database::open(damaged, Database::Access::ReadWrite);
        EXPECT_EQ(integrity_problems(db), std::vector<std::string>());
        // Writes 2000 faults with messages zero-padded to 100 characters, about 200 KB, so that
        // the file reaches well past the bytes overwritten below.
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO faults (at_ms, code, message) SELECT i, 7, printf('%0100d', i) FROM n");
    }
    {
        // Opened for reading and writing, as writing alone would truncate the file. The database
        // is closed first, so its content is in the main file and no connection holds the old
        // pages.
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // With SQLite's default pages of 4096 bytes this is byte 20580, 100 bytes into the sixth
        // page; the 2000 bytes end at 22580, before the seventh page at 24576. The first page,
        // with the header and the mark, stays whole.
        file.seekp(4096 * 5 + 100);
        file << std::string(2000, '\xff');
    }
    Database db = Database::openAsIs(damaged);
    // Identification alone does not notice the damage; only the integrity check does.
    EXPECT_EQ(identify(db).kind, DatabaseIdentity::Kind::Ours);
    EXPECT_FALSE(integrity_problems(db).empty());
}

TEST(StatisticsDatabase, AConsistentCopyIsOursWithWhatWasCommitted)
{
    TempFolder folder;
    const auto path = folder.path() / "statistics.db";
    Database db = Database::open(path, Database::Access::ReadWrite);
    db.execute("UPDATE counters SET value = 42 WHERE name = 'motor_steps'");
    Database writer = Database::open(path, Database::Access::ReadWrite);
    // Takes the write lock at once and holds it while the copy is made, so the 99 is written but
    // not committed.
    writer.execute("BEGIN IMMEDIATE");
    writer.execute("UPDATE counters SET value = 99 WHERE name = 'motor_steps'");

    Database reader = Database::open(path, Database::Access::ReadOnly);
    // In write-ahead log mode a reader is not blocked by the open transaction and sees the last
    // commit, 42.
    const std::string bytes = consistent_copy(reader);
    // Committed before the copy is looked at: the live database now holds 99, so a 42 can only
    // come from the moment of copying.
    writer.execute("COMMIT");
    const auto copyPath = folder.path() / "copy.db";
    std::ofstream(copyPath, std::ios::binary) << bytes;
    Database copy = Database::open(copyPath, Database::Access::ReadWrite);
    EXPECT_EQ(number(copy, "SELECT value FROM counters WHERE name = 'motor_steps'"), 42);
    EXPECT_EQ(number(copy, "PRAGMA application_id"), application_id);
    EXPECT_EQ(integrity_problems(copy), std::vector<std::string>());
}

TEST(StatisticsDatabase, TransactionRollsBackWhenTheWorkThrows)
{
    TempFolder folder;
    Database db = Database::open(folder.path() / "s.db", Database::Access::ReadWrite);
    EXPECT_THROW(in_transaction(db,
                                [&] {
                                    // The update succeeds before the throw, so there is a change
                                    // to undo; the exception must still reach the caller after the
                                    // rollback.
                                    db.execute("UPDATE counters SET value = 7 WHERE name = 'motor_steps'");
                                    throw DatabaseError("stop");
                                }),
                 DatabaseError);
    EXPECT_EQ(counter(db, "motor_steps"), 0);
}

#ifdef _WIN32
TEST(StatisticsDatabase, DefaultPathIsInTheLocalApplicationDataFolder)
{
    const velmora::testing::ScopedEnv local("LOCALAPPDATA", "C:\\exhibit");
    EXPECT_EQ(default_database_path(), std::filesystem::path(L"C:\\exhibit") / L"velmora" / L"statistics.db");
}
#else
TEST(StatisticsDatabase, DefaultPathFollowsTheStateFolder)
{
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    // Copied because changing the variable may invalidate the pointer from getenv. Afterwards
    // saved_state is only compared with null, to tell an unset variable from an empty one.
    const std::string saved = saved_state != nullptr ? saved_state : "";
    velmora::testing::set_env("XDG_STATE_HOME", "/var/lib/exhibit");
    EXPECT_EQ(default_database_path(), std::filesystem::path("/var/lib/exhibit/velmora/statistics.db"));
    // The XDG rules require an absolute path, so a relative one is ignored and the path falls back
    // to the folder under HOME.
    velmora::testing::set_env("XDG_STATE_HOME", "relative/ignored");
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        EXPECT_EQ(default_database_path(), std::filesystem::path(home) / ".local/state/velmora/statistics.db");
    }
    // Restores the environment for later tests in the same process; the checks above are EXPECTs,
    // so a failed one does not skip this.
    if (saved_state != nullptr)
        velmora::testing::set_env("XDG_STATE_HOME", saved.c_str());
    else
        velmora::testing::set_env("XDG_STATE_HOME", nullptr);
}
#endif

}  // namespace
}  // namespace velmora::stats
