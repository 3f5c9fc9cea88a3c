#include "core/tests/portable_test_support.h"
#include "stats/database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "device/tests/temp_folder.h"

namespace velmora::stats {
namespace {

using device::testing::TempFolder;

std::int64_t counter(Database& db, std::string_view name)
{
    Statement query = db.prepare("SELECT value FROM counters WHERE name = ?");
    query.bind(1, name);
    EXPECT_TRUE(query.step());
    return query.integer(0);
}

TEST(StatisticsDatabase, IsMadeWithItsFolderAndOpensAgainWithWhatWasWritten)
{
    TempFolder folder;
    const auto path = folder.path() / "state" / "velmora" / "statistics.db";
    {
        Database db = Database::open(path, Database::Access::ReadWrite);
        Statement query = db.prepare("PRAGMA journal_mode");
        ASSERT_TRUE(query.step());
        EXPECT_EQ(query.text(0), "wal");
        db.execute("UPDATE counters SET value = value + 1500 WHERE name = 'lamp_ms_current'");
    }
    Database again = Database::open(path, Database::Access::ReadWrite);
    EXPECT_EQ(counter(again, "lamp_ms_current"), 1500);
    Database reader = Database::open(path, Database::Access::ReadOnly);
    EXPECT_EQ(counter(reader, "lamp_ms_lifetime"), 0);
}

TEST(StatisticsDatabase, RefusesFilesItCannotUse)
{
    TempFolder folder;
    const auto garbage = folder.path() / "garbage.db";
    std::ofstream(garbage) << std::string(4096, 'x');
    EXPECT_THROW(Database::open(garbage, Database::Access::ReadWrite), DatabaseError);

    EXPECT_THROW(Database::open(folder.path() / "missing.db", Database::Access::ReadOnly), DatabaseError);

    const auto newer = folder.path() / "newer.db";
    Database::open(newer, Database::Access::ReadWrite).execute("PRAGMA user_version = 99");
    EXPECT_THROW(Database::open(newer, Database::Access::ReadWrite), DatabaseError);
}

TEST(StatisticsDatabase, TransactionRollsBackWhenTheWorkThrows)
{
    TempFolder folder;
    Database db = Database::open(folder.path() / "s.db", Database::Access::ReadWrite);
    EXPECT_THROW(in_transaction(db,
                                [&] {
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
    const std::string saved = saved_state != nullptr ? saved_state : "";
    velmora::testing::set_env("XDG_STATE_HOME", "/var/lib/exhibit");
    EXPECT_EQ(default_database_path(), std::filesystem::path("/var/lib/exhibit/velmora/statistics.db"));
    velmora::testing::set_env("XDG_STATE_HOME", "relative/ignored");
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        EXPECT_EQ(default_database_path(), std::filesystem::path(home) / ".local/state/velmora/statistics.db");
    }
    if (saved_state != nullptr)
        velmora::testing::set_env("XDG_STATE_HOME", saved.c_str());
    else
        velmora::testing::set_env("XDG_STATE_HOME", nullptr);
}
#endif

}  // namespace
}  // namespace velmora::stats
