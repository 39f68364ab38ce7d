#pragma once

// The rules of the state document's snapshots as pure functions of times: their names, when a save
// takes one, and which ones are kept. Times are UTC, to the second.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using snapshot_time = std::chrono::sys_seconds;

// What ends the name of a whole snapshot, of the replaced document waiting to be compressed into
// one, and of a snapshot being written.
inline constexpr std::string_view snapshot_suffix = ".json.gz";
inline constexpr std::string_view pending_suffix = ".json.pending";
inline constexpr std::string_view partial_suffix = ".json.gz.tmp";

// "state-YYYYMMDD-HHMMSS" followed by `suffix`.
std::string snapshot_file_name(snapshot_time t, std::string_view suffix = snapshot_suffix);

// The time in a name made by snapshot_file_name with this suffix: exactly "state-", 8 digits, "-",
// 6 digits and the suffix, naming a real date and time of day. Nothing else passes.
std::optional<snapshot_time> snapshot_file_time(std::string_view name,
                                                std::string_view suffix = snapshot_suffix);

// "2026-12-15T10:45:00Z".
std::string iso_utc(snapshot_time t);

// Whether a save at `now` first keeps the document it replaces: when there is no snapshot yet, or
// the newest one is more than an hour old. A snapshot dated after `now` (the clock was set back)
// holds nothing up, or a wrong clock once corrected would stop snapshots until it caught up.
bool snapshot_due(const std::vector<snapshot_time>& times, snapshot_time now);

struct retention_policy {
  std::size_t newest = 24;  // the newest this many
  int days = 30;            // the newest of each of the last this many UTC days, today's included
  int months = 12;  // the newest of each of the last this many UTC months, this one included
};

// Which snapshots stay: keep[i] tells for times[i], the times given in any order.
std::vector<bool> snapshots_to_keep(const std::vector<snapshot_time>& times, snapshot_time now,
                                    const retention_policy& policy = {});

}  // namespace host
