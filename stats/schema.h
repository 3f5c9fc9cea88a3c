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
//                    the console next starts is closed as 'power_loss'.
//                    language: the language of the track played (1-4),
//                    NULL where none was (mode D).
//   ignored_presses  visitor presses that did nothing (a language button
//                    with no language behind it), counted per date and hour.
//   faults           every fault the show met, with its code and text.
//   counters         'lamp_ms_lifetime', 'lamp_ms_current', 'motor_steps'.
//                    Writers only ever ADD to a counter
//                    (value = value + delta), never store a total, so the
//                    console's flushes and a "lamp replaced" from another
//                    program cannot undo each other.
//   lamp_changes     each "lamp replaced", with the old lamp's time.
//   settings         'rated_lamp_hours', 'lamp_warning_hours' (decimal text).

#include <string_view>

namespace velmora::stats {

// PRAGMA user_version of a database made by this schema.
inline constexpr int schema_version = 1;

// Creates whatever of the schema is missing; safe to run on every open.
inline constexpr std::string_view schema_sql = R"sql(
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
)sql";

}  // namespace velmora::stats
