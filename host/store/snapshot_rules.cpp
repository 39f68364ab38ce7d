/*
 * Turns snapshot times into file names and back, and decides from times alone when a snapshot is
 * due and which ones stay. Nothing here reads a clock or touches a disk: the current time comes in
 * as an argument. The layout of a name is spelled out both where it is written and where it is
 * read back, so the two must change together.
 */
#include "store/snapshot_rules.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <set>

namespace host {

namespace chr = std::chrono;

namespace {

constexpr std::string_view name_prefix = "state-";

// The time's year, month, day, hours, minutes and seconds (UTC) through a printf format.
std::string formatted(snapshot_time t, const char* format) {
  const auto day = chr::floor<chr::days>(t);
  const chr::year_month_day date(day);
  const chr::hh_mm_ss<chr::seconds> clock(t - day);
  // The longest format used here gives 20 characters for a four-digit year.
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// The number given by `count` digits at `at`, or -1 when any of them is not a digit.
int digits(std::string_view s, std::size_t at, std::size_t count) {
  // Checks no bounds: the caller must know that `s` reaches to at + count.
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

int month_index(chr::year_month_day d) {
  // Neighbouring months differ by 1 across a new year too: December 2025 is 24312, January 2026 is
  // 24313.
  return static_cast<int>(d.year()) * 12 + static_cast<int>(static_cast<unsigned>(d.month()));
}

}  // namespace

std::string snapshot_file_name(snapshot_time t, std::string_view suffix) {
  std::string name(name_prefix);
  name += formatted(t, "%04d%02u%02u-%02d%02d%02d");
  name += suffix;
  return name;
}

std::optional<snapshot_time> snapshot_file_time(std::string_view name, std::string_view suffix) {
  // "state-" YYYYMMDD "-" HHMMSS suffix
  constexpr std::size_t stamp = 8 + 1 + 6;
  // The exact length comes first: it makes the fixed offsets below valid and keeps prefix and
  // suffix from overlapping.
  if (name.size() != name_prefix.size() + stamp + suffix.size()) return std::nullopt;
  if (!name.starts_with(name_prefix) || !name.ends_with(suffix)) return std::nullopt;
  const std::string_view s = name.substr(name_prefix.size(), stamp);
  if (s[8] != '-') return std::nullopt;
  const int year = digits(s, 0, 4), month = digits(s, 4, 2), day = digits(s, 6, 2);
  const int hour = digits(s, 9, 2), minute = digits(s, 11, 2), second = digits(s, 13, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  const chr::year_month_day date{chr::year(year), chr::month(static_cast<unsigned>(month)),
                                 chr::day(static_cast<unsigned>(day))};
  // date.ok() refuses days such as 30 February.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return chr::sys_days(date) + chr::hours(hour) + chr::minutes(minute) + chr::seconds(second);
}

std::string iso_utc(snapshot_time t) {
  return formatted(t, "%04d-%02u-%02uT%02d:%02d:%02dZ");
}

bool snapshot_due(const std::vector<snapshot_time>& times, snapshot_time now) {
  std::optional<snapshot_time> newest;
  for (const auto t : times)
    if (t <= now && (!newest || t > *newest)) newest = t;
  // At exactly one hour none is due yet.
  return !newest || now - *newest > chr::hours(1);
}

std::vector<bool> snapshots_to_keep(const std::vector<snapshot_time>& times, snapshot_time now,
                                    const retention_policy& policy) {
  // Positions sorted newest first, while `times` stays as given, so that keep[i] still answers for
  // times[i].
  std::vector<std::size_t> order(times.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return times[a] > times[b]; });

  const auto today = chr::floor<chr::days>(now);
  const int this_month = month_index(chr::year_month_day(today));
  std::set<chr::sys_days> days_seen;
  std::set<int> months_seen;
  std::vector<bool> keep(times.size(), false);
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const std::size_t i = order[rank];
    const auto day = chr::floor<chr::days>(times[i]);
    const int month = month_index(chr::year_month_day(day));
    // Newest first, so the first snapshot met of a day or a month is that day's or month's newest.
    const bool recent_day = day <= today && today - day < chr::days(policy.days);
    // With 12 months and a date in December 2025, January 2025 still counts: the difference is 11.
    const bool recent_month = month <= this_month && this_month - month < policy.months;
    // The three rules are tested separately, not as else-branches: a snapshot kept by rank must
    // still mark its day and month as seen, or an older one of the same day would be kept as well.
    if (rank < policy.newest) keep[i] = true;
    if (recent_day && days_seen.insert(day).second) keep[i] = true;
    if (recent_month && months_seen.insert(month).second) keep[i] = true;
  }
  return keep;
}

}  // namespace host
