// The install folder's fallbacks and the file replacement the documents rely on.
#include "store/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/platform.hpp"

namespace host {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and restores them after.
class scoped_env {
 public:
  // Remembers a value only the first time its name is set, so after five rows have set
  // LOCALAPPDATA in turn, the saved value is still the one from before the test. An empty string
  // is set as empty, while nullopt removes the variable.
  void set(const char* name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // Copied into a string because the pointer from getenv may not survive the setenv below.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~scoped_env() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Binary mode keeps every byte, NUL included; a file that does not open reads as an empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running side by side in separate folders.
    dir_ = fs::temp_directory_path() /
           ("plastic-store-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Permissions are widened first so that a folder a test has narrowed can still be emptied; the
    // error code keeps teardown from throwing.
    fs::permissions(dir_, fs::perms::all, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

using LocalRoot = TempDir;

TEST_F(LocalRoot, FallsBackFromLocalAppDataToHomeToRelative) {
  struct row {
    std::optional<std::string> local;
    std::optional<std::string> home;
    fs::path expected;
  };
  // An empty LOCALAPPDATA counts as unset and gives way to HOME; with neither set the path is
  // relative. The last row holds non-ASCII bytes, which must come through unchanged.
  const row rows[] = {
      {"/data/local", "/home/u", fs::path("/data/local") / "Orvenix" / "PlasticFactory"},
      {"", "/home/u", fs::path("/home/u") / "Orvenix" / "PlasticFactory"},
      {std::nullopt, "/home/u", fs::path("/home/u") / "Orvenix" / "PlasticFactory"},
      {std::nullopt, std::nullopt, fs::path("Orvenix") / "PlasticFactory"},
      {"/home/\xe0\xa6\x95", std::nullopt, fs::path("/home/\xe0\xa6\x95") / "Orvenix" / "PlasticFactory"},
  };
  scoped_env env;
  for (const auto& r : rows) {
    env.set("LOCALAPPDATA", r.local);
    env.set("HOME", r.home);
    EXPECT_EQ(local_root(), r.expected) << r.local.value_or("(unset)") << " / " << r.home.value_or("(unset)");
  }
}

TEST_F(LocalRoot, DataPathMakesTheOwnerOnlyFolder) {
  scoped_env env;
  env.set("LOCALAPPDATA", dir_.string());
  const fs::path p = data_path("state.json");
  EXPECT_EQ(p, dir_ / "Orvenix" / "PlasticFactory" / "data" / "state.json");
  struct stat st{};
  ASSERT_EQ(::stat(p.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Asking for a path makes its folder but not the file itself.
  EXPECT_FALSE(fs::exists(p));
}

using AtomicWrite = TempDir;

TEST_F(AtomicWrite, CreatesFoldersAndReplacesWhole) {
  const fs::path target = dir_ / "a" / "b" / "doc.json";
  // The result converts to true on failure, so ASSERT_FALSE here means that the write succeeded.
  ASSERT_FALSE(atomic_write(target, "first"));
  EXPECT_EQ(read_all(target), "first");
  // The explicit length keeps the NUL; three bytes over five would also show any leftover of the
  // longer text.
  ASSERT_FALSE(atomic_write(target, std::string("x\0y", 3)));
  EXPECT_EQ(read_all(target), std::string("x\0y", 3));
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(target.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AtomicWrite, AFailedWriteLeavesThePreviousFile) {
  const fs::path target = dir_ / "doc.json";
  ASSERT_FALSE(atomic_write(target, "kept"));
  // The temporary file cannot be created: a folder holds its name.
  fs::create_directory(target.string() + ".tmp");
  EXPECT_TRUE(atomic_write(target, "lost"));
  EXPECT_EQ(read_all(target), "kept");
  // The folder cannot be created: a file holds its name.
  std::ofstream(dir_ / "plain") << "x";
  EXPECT_TRUE(atomic_write(dir_ / "plain" / "doc.json", "y"));
}

}  // namespace
}  // namespace host
