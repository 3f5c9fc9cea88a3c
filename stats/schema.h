#pragma once
// The statistics database: what the console records of the show, the lamp
// and the motor, and what viewer_stats reads.
//
// Times are Unix time (UTC) in milliseconds; local_date ('YYYY-MM-DD') and
// local_hour (0-23) are the local time at a presentation's start, fixed when
// it is written, so that a report by day and hour does not move with the
// reader's time zone.
//
//   presentations    one row per presentation the show ran. ended_ms and
//                    outcome are NULL while it runs; a row still open when
//                    the console next starts is closed as 'interrupted'
//                    (a crash, a kill or a power cut: nobody closed it).
//                    'power_loss' is what consoles before schema 2 wrote
//                    for the same; such rows are kept as they are.
//                    language: the language of the track played (1-4),
//                    NULL where none was (mode D).
//   ignored_presses  visitor presses that did nothing (a language button
//                    with no language behind it), counted per date and hour.
//   faults           every fault the show met: its source ('audio', 'port'
//                    or 'drum'), its code and text. Rows from before
//                    schema 3 are all 'audio'.
//   counters         'lamp_ms_lifetime', 'lamp_ms_current', 'motor_steps'.
//                    Writers only ever ADD to a counter
//                    (value = value + delta), never store a total, so the
//                    console's flushes and a "lamp replaced" from another
//                    program cannot undo each other.
//   lamp_changes     each "lamp replaced", with the old lamp's time.
//   settings         'rated_lamp_hours', 'lamp_warning_hours' (decimal text).
//   runs             one row per start of the console: seen_ms is brought
//                    forward with every write (at least once a minute);
//                    ended_ms and clean = 1 are written by a normal end. A
//                    run still open at the next start ended unseen (a crash,
//                    a kill, a power cut): it is closed at its seen_ms with
//                    clean = 0.
//   show_periods     the spans in which the show served visitors, from
//                    "Start show" to "Stop show", a halt or the console's
//                    end; one left open is closed at its run's seen_ms.

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora::stats {

// PRAGMA application_id of our databases: the ASCII letters "VMST" (Velmora
// statistics), so that `file` and a hex dump of the header name it, and a
// value that no other program we know of registers. A database without it
// (application_id 0) is only taken when it is empty, or when its tables are
// ours (made by a console from before the mark, which is marked then).
inline constexpr std::int32_t application_id = 0x564D5354;

// PRAGMA user_version of a database made by this schema. 0: nothing made
// yet (or made by the first consoles, which did not number it); 1: the first
// schema; 2: the outcome 'interrupted'; 3: faults by source, runs and show
// periods.
inline constexpr int schema_version = 3;

// The tables of schema 1; a database made before the application_id is
// recognised by them.
inline constexpr std::array<std::string_view, 6> schema_tables = {"presentations", "ignored_presses", "faults",
                                                                  "counters",      "lamp_changes",    "settings"};
inline constexpr std::array<std::string_view, 10> presentation_columns = {
    "id",   "started_ms", "ended_ms",     "local_date",     "local_hour",
    "mode", "language",   "slides_shown", "slides_in_drum", "outcome"};

// The steps from one user_version to the next: schema_steps[v] takes a
// database of version v to v + 1. Each runs in a transaction of its own with
// the new version number.
inline constexpr std::array<std::string_view, schema_version> schema_steps = {
    // 0 -> 1: the first schema; what of it is missing (nothing, in a
    // database of the first consoles).
    R"sql(
CREATE TABLE IF NOT EXISTS presentations (
    id             INTEGER PRIMARY KEY,
    started_ms     INTEGER NOT NULL,
    ended_ms       INTEGER,
    local_date     TEXT    NOT NULL,
    local_hour     INTEGER NOT NULL CHECK (local_hour BETWEEN 0 AND 23),
    mode           TEXT    NOT NULL CHECK (mode IN ('A', 'B', 'C', 'D')),
    language       INTEGER CHECK (language BETWEEN 1 AND 4),
    slides_shown   INTEGER NOT NULL DEFAULT 0,
    slides_in_drum INTEGER NOT NULL,
    outcome        TEXT    CHECK (outcome IN ('completed', 'abandoned', 'fault', 'power_loss'))
);
CREATE INDEX IF NOT EXISTS presentations_by_time ON presentations (local_date, local_hour);
CREATE TABLE IF NOT EXISTS ignored_presses (
    local_date TEXT    NOT NULL,
    local_hour INTEGER NOT NULL CHECK (local_hour BETWEEN 0 AND 23),
    presses    INTEGER NOT NULL,
    PRIMARY KEY (local_date, local_hour)
);
CREATE TABLE IF NOT EXISTS faults (
    id      INTEGER PRIMARY KEY,
    at_ms   INTEGER NOT NULL,
    code    INTEGER NOT NULL,
    message TEXT    NOT NULL
);
CREATE TABLE IF NOT EXISTS counters (
    name  TEXT    PRIMARY KEY,
    value INTEGER NOT NULL
);
INSERT OR IGNORE INTO counters (name, value) VALUES
    ('lamp_ms_lifetime', 0), ('lamp_ms_current', 0), ('motor_steps', 0);
CREATE TABLE IF NOT EXISTS lamp_changes (
    id          INTEGER PRIMARY KEY,
    at_ms       INTEGER NOT NULL,
    old_lamp_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
    name  TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql",
    // 1 -> 2: the outcome 'interrupted'. SQLite cannot change a CHECK, so
    // the table is made anew and its rows copied, ids and all.
    R"sql(
CREATE TABLE presentations_2 (
    id             INTEGER PRIMARY KEY,
    started_ms     INTEGER NOT NULL,
    ended_ms       INTEGER,
    local_date     TEXT    NOT NULL,
    local_hour     INTEGER NOT NULL CHECK (local_hour BETWEEN 0 AND 23),
    mode           TEXT    NOT NULL CHECK (mode IN ('A', 'B', 'C', 'D')),
    language       INTEGER CHECK (language BETWEEN 1 AND 4),
    slides_shown   INTEGER NOT NULL DEFAULT 0,
    slides_in_drum INTEGER NOT NULL,
    outcome        TEXT    CHECK (outcome IN ('completed', 'abandoned', 'fault', 'interrupted', 'power_loss'))
);
INSERT INTO presentations_2 (id, started_ms, ended_ms, local_date, local_hour, mode, language, slides_shown,
                             slides_in_drum, outcome)
    SELECT id, started_ms, ended_ms, local_date, local_hour, mode, language, slides_shown, slides_in_drum, outcome
    FROM presentations;
DROP TABLE presentations;
ALTER TABLE presentations_2 RENAME TO presentations;
CREATE INDEX presentations_by_time ON presentations (local_date, local_hour);
)sql",
    // 2 -> 3: where each fault came from (all earlier ones were the audio
    // library's), the console's runs and the spans in which the show ran.
    R"sql(
ALTER TABLE faults ADD COLUMN source TEXT NOT NULL DEFAULT 'audio' CHECK (source IN ('audio', 'port', 'drum'));
CREATE TABLE runs (
    id         INTEGER PRIMARY KEY,
    started_ms INTEGER NOT NULL,
    seen_ms    INTEGER NOT NULL,
    ended_ms   INTEGER,
    clean      INTEGER NOT NULL DEFAULT 0 CHECK (clean IN (0, 1))
);
CREATE TABLE show_periods (
    id         INTEGER PRIMARY KEY,
    run_id     INTEGER NOT NULL REFERENCES runs (id),
    started_ms INTEGER NOT NULL,
    ended_ms   INTEGER
);
CREATE INDEX show_periods_by_time ON show_periods (started_ms);
)sql",
};

}  // namespace velmora::stats
