// What the accounts add to a request and what a sign-in costs, in process:
// - the look-up a signed-in request pays over one without accounts: reading the session cookie,
//   finding the live session among many, and copying its user out of the users (the goal: no more
//   than 0.05 ms);
// - a sign-in with the product's Argon2id cost (19 MiB, two passes, one lane; goal: 300 ms at most),
//   and a failed one with an unknown number, which costs the same on purpose.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "auth/accounts.hpp"
#include "platform/platform.hpp"

namespace {

namespace fs = std::filesystem;
using namespace host::auth;

fs::path bench_folder() {
  const fs::path dir = fs::temp_directory_path() / ("plastic-accounts-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

accounts_settings settings_in(const fs::path& dir) {
  accounts_settings s;
  s.folder = dir;
  s.write_file = [](const fs::path& p, std::string_view bytes) {
    return host::platform::write_file_synced(p, bytes, 0600);
  };
  return s;
}

// The look-up among `range(0)` open sessions of 20 users.
void BM_SignedInRequest(benchmark::State& state) {
  const fs::path dir = bench_folder();
  accounts a(settings_in(dir));
  a.load();
  user_change first;
  first.name = "Owner";
  first.mobile = "01712345678";
  first.password = "owner-password";
  const auto owner = a.create(std::nullopt, first, true);
  for (int i = 0; i < 19; ++i) {
    user_change c;
    c.name = "User " + std::to_string(i);
    c.mobile = "0181" + std::to_string(1000000 + i);
    c.password = "user-password";
    c.role = i % 2 ? "accountant" : "storekeeper";
    (void)a.create(owner.who, c, true);
  }
  std::vector<std::string> cookies;
  for (int i = 0; i < 10; ++i) {
    const auto r = a.sign_in(i % 2 ? "01712345678" : "01811000000", i % 2 ? "owner-password" : "user-password");
    cookies.push_back("theme=dark; plastic_session=" + r.token);
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const auto who = a.signed_in(session_cookie(cookies[next]));
    benchmark::DoNotOptimize(who);
    if (++next == cookies.size()) next = 0;
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SignedInRequest)->Unit(benchmark::kMicrosecond);

// The session table alone with many sessions open (a day of sign-ins that were never ended).
void BM_SessionLookUp(benchmark::State& state) {
  session_table table;
  std::vector<std::string> cookies;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::string token;
    (void)table.open("U-" + std::to_string(i % 20), 0, token);
    cookies.push_back("theme=dark; plastic_session=" + token);
  }
  std::size_t next = 0;
  millis now = 1;
  for (auto _ : state) {
    const auto id = table.touch(session_cookie(cookies[next]), ++now);
    benchmark::DoNotOptimize(id);
    if (++next == cookies.size()) next = 0;
  }
}
BENCHMARK(BM_SessionLookUp)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SignIn(benchmark::State& state) {
  const fs::path dir = bench_folder();
  accounts a(settings_in(dir));
  a.load();
  user_change first;
  first.name = "Owner";
  first.mobile = "01712345678";
  first.password = "owner-password";
  (void)a.create(std::nullopt, first, true);
  const bool right = state.range(0) == 1;
  int unknown = 0;
  for (auto _ : state) {
    // A fresh unknown number each time: five failures would lock one.
    const auto r = right ? a.sign_in("01712345678", "owner-password")
                         : a.sign_in("0199" + std::to_string(1000000 + ++unknown), "guess");
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(right ? "right password" : "unknown number");
  fs::remove_all(dir);
}
BENCHMARK(BM_SignIn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
