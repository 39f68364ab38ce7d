// Snapshot names, the hour rule and the retention rule, as pure functions of times.
#include "store/snapshot_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace host {
namespace {

namespace chr = std::chrono;
using namespace std::chrono_literals;

// "2026-12-15T10:45:00" as a time.
snapshot_time at(const char* text) {
  int y, mo, d, h, mi, s;
  EXPECT_EQ(std::sscanf(text, "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << text;
  return chr::sys_days(chr::year(y) / mo / d) + chr::hours(h) + chr::minutes(mi) + chr::seconds(s);
}

TEST(SnapshotNames, AreMadeFromTheUtcTimeAndReadBack) {
  const auto t = at("2026-12-15T10:45:00");
  EXPECT_EQ(snapshot_file_name(t), "state-20261215-104500.json.gz");
  EXPECT_EQ(snapshot_file_name(t, pending_suffix), "state-20261215-104500.json.pending");
  EXPECT_EQ(snapshot_file_name(at("2024-02-29T23:59:59")), "state-20240229-235959.json.gz");
  EXPECT_EQ(snapshot_file_time("state-20261215-104500.json.gz"), t);
  EXPECT_EQ(snapshot_file_time("state-20261215-104500.json.pending", pending_suffix), t);
  EXPECT_EQ(iso_utc(t), "2026-12-15T10:45:00Z");
  EXPECT_EQ(iso_utc(at("2027-01-01T00:00:09")), "2027-01-01T00:00:09Z");
}

TEST(SnapshotNames, OnlyTheExactFormOfARealTimePasses) {
  const char* refused[] = {
      "",
      "state-20261215-104500.json",
      "state-20261215-104500.json.gz.tmp",
      "state-20261215-104500.json.pending",
      "state-20261215-104500.JSON.GZ",
      "State-20261215-104500.json.gz",
      "state-2026121-1045000.json.gz",
      "state-20261215_104500.json.gz",
      "state-2026121a-104500.json.gz",
      "state-+0261215-104500.json.gz",
      "state-20261215-10450 .json.gz",
      "xstate-20261215-104500.json.gz",
      "state-20261215-104500.json.gzx",
      "state-20261215-104500.jsonxgz",
      "../state-20261215-104500.json.gz",
      "state-20261215-104500.json.gz/..",
      "a/state-20261215-104500.json.gz",
      "state-20261315-104500.json.gz",  // month 13
      "state-20261200-104500.json.gz",  // day 0
      "state-20260229-104500.json.gz",  // no 29 February in 2026
      "state-20261131-104500.json.gz",  // no 31 November
      "state-20261215-244500.json.gz",
      "state-20261215-106000.json.gz",
      "state-20261215-104560.json.gz",
  };
  for (const char* name : refused) EXPECT_FALSE(snapshot_file_time(name)) << name;
  EXPECT_FALSE(snapshot_file_time(std::string_view("state-20261215-104500.json.gz\0", 30)));
  EXPECT_TRUE(snapshot_file_time("state-20240229-000000.json.gz"));
  EXPECT_TRUE(snapshot_file_time("state-00010101-000000.json.gz"));
}

TEST(HourRule, AsksForASnapshotWhenTheNewestIsMoreThanAnHourOld) {
  const auto now = at("2026-12-15T10:00:00");
  struct row {
    std::vector<snapshot_time> times;
    bool due;
  };
  const row rows[] = {
      {{}, true},
      {{now}, false},
      {{now - 59min}, false},
      {{now - 1h}, false},
      {{now - 1h - 1s}, true},
      {{now - 3h, now - 1h - 1s, now - 5h}, true},
      {{now - 3h, now - 20min, now - 5h}, false},
      // Dated after now, by a clock that was set back: it holds nothing up.
      {{now + 24h}, true},
      {{now + 24h, now - 30min}, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(snapshot_due(rows[i].times, now), rows[i].due) << "row " << i;
}

struct kept_case {
  const char* what;
  const char* now;
  // Times and whether each is kept; 24 snapshots of the minutes just before `now` come first, so
  // the newest-24 rule is used up and the days and months decide.
  std::vector<std::pair<const char*, bool>> rows;
};

TEST(Retention, KeepsTheNewestOfEachRecentDayAndMonthAcrossEdges) {
  const kept_case cases[] = {
      {"year edge",
       "2027-01-01T00:30:00",
       {
           {"2026-12-31T23:59:59", true},   // yesterday's newest
           {"2026-12-31T12:00:00", false},  // yesterday, not its newest
           {"2026-12-03T10:00:00", true},   // 29 days back: the 30th day counted
           {"2026-12-03T09:00:00", false},
           {"2026-12-02T10:00:00", false},  // 30 days back; December's newest is the 31st
           {"2026-11-30T08:00:00", true},   // November's newest
           {"2026-11-15T08:00:00", false},
           {"2026-02-28T23:00:00", true},   // the 12th month counted, January 2027 the first
           {"2026-01-31T23:00:00", false},  // the 13th month back
           {"2025-12-31T23:00:00", false},
       }},
      {"month edge in a leap year",
       "2024-03-01T00:30:10",
       {
           {"2024-02-29T23:00:00", true},
           {"2024-02-29T22:00:00", false},
           {"2024-01-31T23:00:00", true},  // out of the 30 days, January's newest
           {"2024-01-31T22:00:00", false},
           {"2024-01-30T23:00:00", false},
           {"2023-04-30T00:00:00", true},   // the 11th month back
           {"2023-03-31T00:00:00", false},  // the 12th month back
       }},
      {"day edge at midnight",
       "2026-12-15T00:30:00",
       {
           {"2026-12-14T23:59:59", true},
           {"2026-11-16T00:00:00", true},   // 29 days back
           {"2026-11-15T23:59:59", false},  // 30 days back, not November's newest
       }},
  };
  for (const auto& c : cases) {
    const auto now = at(c.now);
    std::vector<snapshot_time> times;
    std::vector<bool> expected;
    for (int i = 1; i <= 24; ++i) {
      times.push_back(now - chr::minutes(i));
      expected.push_back(true);
    }
    for (const auto& [t, keep] : c.rows) {
      times.push_back(at(t));
      expected.push_back(keep);
    }
    // The order given does not matter.
    std::reverse(times.begin(), times.end());
    std::reverse(expected.begin(), expected.end());
    const auto kept = snapshots_to_keep(times, now);
    for (std::size_t i = 0; i < times.size(); ++i)
      EXPECT_EQ(kept[i], expected[i]) << c.what << ": " << iso_utc(times[i]);
  }
}

TEST(Retention, KeepsTheNewest24WhateverTheirDays) {
  const auto now = at("2026-12-15T10:00:00");
  std::vector<snapshot_time> times;
  // One a day at noon for 40 days, today's not yet taken.
  for (int d = 1; d <= 40; ++d) times.push_back(now + 2h - chr::days(d));
  const auto kept = snapshots_to_keep(times, now);
  // The newest 24 (days 1..24) and days 25..29 by the day rule; day 30 and older only as their
  // month's newest: November's is the 30 November, day 15 — already kept.
  for (int d = 1; d <= 40; ++d) EXPECT_EQ(kept[d - 1], d <= 29) << "day " << d;

  // Fewer than 24 in all: every one stays, however old.
  const std::vector<snapshot_time> few{now - chr::days(3000), now - chr::days(400), now};
  EXPECT_EQ(snapshots_to_keep(few, now), std::vector<bool>(3, true));
}

TEST(Retention, HourlySnapshotsTrimmedAfterEachSettleOnHoursDaysAndMonths) {
  // A snapshot every hour for 400 days, the rule applied after each one as the store does.
  const auto now = at("2027-01-01T00:30:00");
  std::vector<snapshot_time> kept;
  for (auto t = now - chr::days(400); t <= now; t += 1h) {
    kept.push_back(t);
    const auto keep = snapshots_to_keep(kept, t);
    std::vector<snapshot_time> next;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (keep[i]) next.push_back(kept[i]);
    kept = std::move(next);
  }
  std::sort(kept.begin(), kept.end());
  // The last 24 hours, then 23:30 of each of 3 .. 30 December (28 days: today and the 31st lie in
  // the 24 hours), then the last hour of November back to February 2026 (10 months).
  ASSERT_EQ(kept.size(), 24u + 28u + 10u);
  EXPECT_EQ(kept.back(), at("2027-01-01T00:30:00"));
  EXPECT_EQ(kept[kept.size() - 24], at("2026-12-31T01:30:00"));
  EXPECT_EQ(kept[kept.size() - 25], at("2026-12-30T23:30:00"));
  EXPECT_EQ(kept[kept.size() - 24 - 28], at("2026-12-03T23:30:00"));
  EXPECT_EQ(kept[kept.size() - 24 - 28 - 1], at("2026-11-30T23:30:00"));
  EXPECT_EQ(kept.front(), at("2026-02-28T23:30:00"));
  // The same rule applied once to every hour gives the same set.
  std::vector<snapshot_time> all;
  for (auto t = now - chr::days(400); t <= now; t += 1h) all.push_back(t);
  const auto keep = snapshots_to_keep(all, now);
  EXPECT_EQ(static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true)), kept.size());
}

TEST(Retention, FollowsASmallerPolicy) {
  // Browser-sized: the newest 10 and the newest of each of the last 7 days, no months.
  const retention_policy small{10, 7, 0};
  const auto now = at("2026-12-15T10:00:00");
  std::vector<snapshot_time> times;
  for (int h = 0; h < 24 * 10; h += 6) times.push_back(now - chr::hours(h));
  const auto keep = snapshots_to_keep(times, now, small);
  std::size_t count = 0;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!keep[i]) continue;
    ++count;
    EXPECT_GT(times[i], now - chr::days(7)) << iso_utc(times[i]);
  }
  // 10 newest cover 15..13 December (10:00 down to 04:00 on the 13th); then the 12th .. 9th.
  EXPECT_EQ(count, 10u + 4u);
}

}  // namespace
}  // namespace host
