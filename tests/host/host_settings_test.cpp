// host.json: what each text reads as, and that a written choice reads back after a restart.
#include "store/host_settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace host {
namespace {

namespace fs = std::filesystem;

// Only the JSON value true under "lan" in a complete object turns the setting on. The string
// "true", the number 1, an array and an object missing its closing brace all read as off, so bad
// text can never switch it on.
TEST(HostSettings, TextsAndWhatTheyMean) {
  struct row {
    const char* text;
    bool lan;
  };
  const row rows[] = {
      {R"({"lan":true})", true},
      {R"({"lan":false})", false},
      {R"( {"other":1, "lan":true} )", true},
      {R"({"lan":"true"})", false},
      {R"({"lan":1})", false},
      {R"({})", false},
      {R"([true])", false},
      {R"({"lan":true)", false},
      {"", false},
      {"true", false},
  };
  for (const auto& r : rows) EXPECT_EQ(host_settings_from_json(r.text).lan, r.lan) << r.text;
}

class HostSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plastic-host-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(HostSettingsFile, AChoiceWrittenReadsBackAndMissingOrUnreadableIsOff) {
  const fs::path file = dir_ / "host.json";
  // No file exists yet, so this is the state of a first start.
  EXPECT_FALSE(read_host_settings(file).lan);
  // As with other writes, a true result means an error.
  ASSERT_FALSE(write_host_settings(file, {true}));
  EXPECT_TRUE(read_host_settings(file).lan);
  EXPECT_FALSE(fs::exists(dir_ / "host.json.tmp"));
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"lan":true})");
  // Writing false over true shows that an existing file is replaced, not just created.
  ASSERT_FALSE(write_host_settings(file, {false}));
  EXPECT_FALSE(read_host_settings(file).lan);

  // A folder where the file should be cannot be read: off, and a write fails without harm.
  const fs::path folder = dir_ / "taken.json";
  // The inner folder keeps taken.json from being empty, so it can be neither opened as a file nor
  // replaced by one.
  fs::create_directories(folder / "inside");
  EXPECT_FALSE(read_host_settings(folder).lan);
  EXPECT_TRUE(write_host_settings(folder, {true}));
}

}  // namespace
}  // namespace host
