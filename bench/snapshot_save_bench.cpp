// The save's file work with and without the hourly snapshot, in process, without HTTP: what the
// document store does between reading a POST body and answering it. A ~20 MB document is
// replaced again and again in a temporary data folder; every other round the snapshot folder is
// emptied first, so the hour rule keeps the replaced document. Prints medians; never fails.
//
//   build/native/bench/snapshot_save_bench [folder] [runs]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/files.hpp"
#include "store/snapshot_store.hpp"

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

namespace {

double ms_since(steady::time_point start) {
  return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

struct figures {
  std::vector<double> runs;
  void add(double v) { runs.push_back(v); }
  void print(const char* what) const {
    std::vector<double> s = runs;
    std::sort(s.begin(), s.end());
    std::printf("  %-44s %8.1f %8.1f %8.1f\n", what, s[s.size() / 2], s.front(), s.back());
  }
};

// JSON-like text of `bytes` bytes with the repetitiveness of records.
std::string document(std::size_t bytes) {
  std::string doc = "{\"sales\":[";
  for (unsigned i = 0; doc.size() < bytes - 64; ++i)
    doc += "{\"id\":\"S-" + std::to_string(i) + "\",\"qty\":" + std::to_string(i % 97) +
           ",\"customer\":\"রহিম প্লাস্টিক হাউস\"},";
  doc += "{}]}";
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root =
      argc > 1 ? fs::path(argv[1])
               : fs::temp_directory_path() / ("snapshot-save-bench-" + std::to_string(::getpid()));
  const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path state = root / "state.json";
  const fs::path folder = root / "snapshots";
  const std::string doc = document(20u * 1024 * 1024);
  if (host::atomic_write(state, doc)) {
    std::fprintf(stderr, "cannot write into %s\n", root.string().c_str());
    return 2;
  }
  host::snapshot_store store(folder);
  const auto empty_folder = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove(e.path(), ec);
  };

  figures keep, save_keeping, save_plain, compressed;
  for (int i = 0; i < runs; ++i) {
    empty_folder();
    auto start = steady::now();
    store.keep_replaced(state);
    keep.add(ms_since(start));
    (void)host::atomic_write(state, doc);
    save_keeping.add(ms_since(start));
    store.wait_idle();
    compressed.add(ms_since(start));

    start = steady::now();
    store.keep_replaced(state);  // the snapshot just taken is fresh: nothing to keep
    (void)host::atomic_write(state, doc);
    save_plain.add(ms_since(start));
  }
  std::printf("snapshot save bench: %.2f MB document, %d runs, folder %s\n", doc.size() / 1e6, runs,
              root.string().c_str());
  std::printf("  %-44s %8s %8s %8s\n", "ms", "median", "min", "max");
  keep.print("keep the replaced document (link + flush)");
  save_keeping.print("save keeping a snapshot (keep + write)");
  save_plain.print("save, no snapshot due (check + write)");
  compressed.print("until compressed in the background");
  fs::remove_all(root);
  return 0;
}
