// The state document's change journal, in process, without HTTP: on a document file (the five-year
// data set of generate-dataset.mjs, or any state document), what start-up, a change list and a
// compaction cost. Prints medians and CPU times; never fails (it stops when the store refuses).
//
//   node bench/generate-dataset.mjs [--scale X] bench/out/dataset.json
//   build/native/bench/state_journal_bench bench/out/dataset.json [changes]
//
// Figures:
// - reading the document as a tree (as JSON.parse would) and writing it back (as JSON.stringify
//   would), and whether the text written equals the file's: the data set is written by
//   JSON.stringify, so it must;
// - start-up of the store (read, check, CRC-32, journal anchor) and the first change list, which
//   waits for the tree to be built;
// - a change list (one new expense, ~200 bytes) until it is in the journal on stable storage and
//   applied: median, lower and upper of `changes` lists;
// - a compaction of the document (written whole as JSON.stringify writes it, flushed, renamed,
//   the journal emptied), and the same write of the bytes alone for comparison.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "http/state_handler.hpp"
#include "platform/platform.hpp"
#include "store/json_tree.hpp"
#include "store/state_store.hpp"

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

namespace {

double ms_since(steady::time_point start) {
  return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void print_runs(const char* what, std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  std::printf("  %-52s %8.2f %8.2f %8.2f\n", what, runs[runs.size() / 2], runs.front(),
              runs.back());
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

host::request post(std::string body) {
  host::request req;
  req.method = "POST";
  req.body = std::move(body);
  return req;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s document.json [changes]\n", argv[0]);
    return 2;
  }
  const std::string text = read_all(argv[1]);
  const int changes = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
  std::printf("state journal bench: %s, %.2f MiB\n", argv[1], text.size() / 1048576.0);

  // The tree, alone: CPU time of this thread (the machine is shared).
  double c = cpu_ms();
  boost::json::value tree;
  if (!host::parse_js_json(text, tree)) {
    std::fprintf(stderr, "not a JSON document\n");
    return 1;
  }
  const double parse_ms = cpu_ms() - c;
  c = cpu_ms();
  const std::string written = host::js_json(tree);
  const double write_ms = cpu_ms() - c;
  std::printf("  read as a tree %.1f ms CPU, written back %.1f ms CPU; the same text: %s\n",
              parse_ms, write_ms, written == text ? "yes" : "NO");

  const fs::path dir =
      fs::temp_directory_path() / ("state-journal-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  host::platform::file_writer seed_file;
  if (seed_file.create(dir / "state.json", 0600) || seed_file.write(text) || seed_file.sync() ||
      seed_file.close()) {
    std::fprintf(stderr, "cannot write %s\n", (dir / "state.json").c_str());
    return 1;
  }

  host::state_store_settings settings;
  settings.file = dir / "state.json";
  settings.compact_after = static_cast<std::size_t>(changes) + 100;  // compaction when asked only
  settings.compact_quiet = std::chrono::hours(1);
  auto start = steady::now();
  const auto shared = std::make_shared<host::state_store>(settings);
  host::state_store& store = *shared;
  const host::handler state = host::state_handler(shared);
  const host::handler state_changes = host::state_changes_handler(shared);
  const double startup_ms = ms_since(start);
  host::request get;
  get.method = "GET";
  std::uint64_t version = std::stoull(std::string(state(get).get("X-State-Version")));

  std::printf(
      "medians, ms:                                             median    lower    upper\n");
  std::vector<double> appends;
  double first_ms = 0;
  for (int i = 0; i <= changes; ++i) {
    const std::string body =
        R"({"base":)" + std::to_string(version) +
        R"(,"changes":[{"op":"put","collection":"expenses","record":{"id":"X-bench-)" +
        std::to_string(i) +
        R"(","date":"2026-12-15","category":"বিদ্যুৎ","title":"মেশিন বিদ্যুৎ বিল","amount":)" +
        std::to_string(1000 + i) + R"(,"note":""}}]})";
    start = steady::now();
    const host::response r = state_changes(post(body));
    const double took = ms_since(start);
    if (r.status != 200) {
      std::fprintf(stderr, "change list refused: %u %.*s\n", r.status,
                   static_cast<int>(r.body_bytes().size()), r.body_bytes().data());
      return 1;
    }
    ++version;
    if (i == 0)
      first_ms = took;  // waits for the tree of the document
    else
      appends.push_back(took);
  }
  std::printf("  %-52s %8.1f\n", "start-up of the store (read, check, anchor)", startup_ms);
  std::printf("  %-52s %8.1f\n", "first change list (waits for the tree)", first_ms);
  print_runs("change list: in the journal, flushed, applied", appends);

  std::vector<double> compactions, plain_writes;
  for (int round = 0; round < 5; ++round) {
    const std::string body =
        R"({"base":)" + std::to_string(version) +
        R"(,"changes":[{"op":"remove","collection":"expenses","id":"X-bench-)" +
        std::to_string(round) + R"("}]})";
    if (state_changes(post(body)).status != 200) return 1;
    ++version;
    start = steady::now();
    store.write_out();
    compactions.push_back(ms_since(start));
    const std::string now = read_all(settings.file);
    start = steady::now();
    host::platform::file_writer out;
    const fs::path copy = dir / "copy.json";
    if (out.create(copy.string() + ".tmp", 0600) || out.write(now) || out.sync() || out.close() ||
        host::platform::replace_file(copy.string() + ".tmp", copy))
      return 1;
    plain_writes.push_back(ms_since(start));
  }
  print_runs("compaction (written whole, flushed, renamed)", compactions);
  print_runs("the same bytes: temp write + fsync + rename", plain_writes);
  const std::string journal = read_all(dir / "state.journal");
  std::printf("  journal after compaction: %zu bytes\n", journal.size());
  store.shutdown();
  fs::remove_all(dir);
  return 0;
}
