// The network switch over stand-in listeners: what it opens and closes, what host.json then says,
// which authorities name the PC, and addresses that come and go while sharing is on.
#include "http/network.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "store/host_settings.hpp"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NetworkShare : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plastic-network-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Settings whose listeners record what they were asked, and fail while `fail_` is set.
  network_settings settings(std::optional<std::string> test_address) {
    network_settings s;
    s.port = 17853;
    s.settings_file = dir_ / "host.json";
    s.test_address = std::move(test_address);
    s.listen = [this](const std::vector<std::string>& addresses) -> std::error_code {
      std::lock_guard lock(mutex_);
      if (fail_) return std::make_error_code(std::errc::address_in_use);
      listening_ = addresses;
      return {};
    };
    s.close = [this](std::chrono::milliseconds grace) {
      std::lock_guard lock(mutex_);
      listening_.clear();
      closes_.push_back(grace);
    };
    s.own_addresses = [this] {
      std::lock_guard lock(mutex_);
      return own_;
    };
    s.rescan = 10ms;
    return s;
  }
  std::vector<std::string> listening() {
    std::lock_guard lock(mutex_);
    return listening_;
  }

  fs::path dir_;
  std::mutex mutex_;
  bool fail_ = false;
  std::vector<std::string> listening_, own_{"192.168.0.5"};
  std::vector<std::chrono::milliseconds> closes_;
};

TEST_F(NetworkShare, TheTestAddressStandsInForTheRealOnesWhenListening) {
  ASSERT_FALSE(write_host_settings(dir_ / "host.json", {true}));
  network_share share(settings("127.0.0.2"));
  share.start();
  EXPECT_TRUE(share.lan());
  EXPECT_EQ(listening(), (std::vector<std::string>{"127.0.0.2"}));
  EXPECT_EQ(share.addresses(), (std::vector<std::string>{"127.0.0.2", "192.168.0.5"}));

  EXPECT_EQ(share.set_lan(false, 250ms), network_share::outcome::done);
  EXPECT_TRUE(listening().empty());
  EXPECT_EQ(closes_, (std::vector<std::chrono::milliseconds>{250ms}));
  EXPECT_FALSE(read_host_settings(dir_ / "host.json").lan);
}

TEST_F(NetworkShare, AListenerThatCannotOpenLeavesSharingOffAndHostJsonAsItWas) {
  network_share share(settings(std::nullopt));
  share.start();
  EXPECT_FALSE(share.lan());
  EXPECT_TRUE(listening().empty());
  fail_ = true;
  EXPECT_EQ(share.set_lan(true), network_share::outcome::listen_failed);
  EXPECT_FALSE(share.lan());
  EXPECT_FALSE(fs::exists(dir_ / "host.json"));
  fail_ = false;
  EXPECT_EQ(share.set_lan(true), network_share::outcome::done);
  EXPECT_EQ(listening(), (std::vector<std::string>{"192.168.0.5"}));
  EXPECT_TRUE(read_host_settings(dir_ / "host.json").lan);
}

TEST_F(NetworkShare, HostJsonThatCannotBeWrittenUndoesTheSwitch) {
  fs::create_directories(dir_ / "host.json" / "in-the-way");
  network_share share(settings(std::nullopt));
  share.start();
  EXPECT_EQ(share.set_lan(true), network_share::outcome::save_failed);
  EXPECT_FALSE(share.lan());
  EXPECT_TRUE(listening().empty());
}

TEST_F(NetworkShare, AddressesThatComeAndGoAreFollowedWhileSharingIsOn) {
  network_share share(settings(std::nullopt));
  share.start();
  ASSERT_EQ(share.set_lan(true), network_share::outcome::done);
  {
    std::lock_guard lock(mutex_);
    own_ = {"10.0.0.7", "192.168.0.5"};
  }
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (listening().size() != 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(listening(), (std::vector<std::string>{"10.0.0.7", "192.168.0.5"}));
  EXPECT_TRUE(share.own_authority("10.0.0.7:17853"));
}

TEST_F(NetworkShare, OnlyThePcsOwnAddressesWithTheServicePortAreItsAuthorities) {
  network_share share(settings("127.0.0.2"));
  struct row {
    const char* authority;
    bool own;
  };
  const row rows[] = {
      {"127.0.0.2:17853", true},   {"192.168.0.5:17853", true}, {"192.168.0.5:17854", false},
      {"192.168.0.5", false},      {"192.168.0.50:17853", false}, {"10.0.0.1:17853", false},
      {":17853", false},           {"factory.local:17853", false}, {"192.168.0.5:017853", false},
  };
  for (const auto& r : rows) EXPECT_EQ(share.own_authority(r.authority), r.own) << r.authority;
}

TEST(LanTestAddress, OnlyALoopbackAddressOtherThanTheServicesOwn) {
  struct row {
    const char* text;
    const char* address;  // nullptr: refused
  };
  const row rows[] = {
      {"127.0.0.2", "127.0.0.2"}, {"127.1.2.3", "127.1.2.3"}, {"127.0.0.1", nullptr},
      {"192.168.0.5", nullptr},  {"10.0.0.1", nullptr},     {"localhost", nullptr},
      {"", nullptr},             {"::1", nullptr},
  };
  for (const auto& r : rows) {
    const auto got = lan_test_address(r.text);
    EXPECT_EQ(got.value_or("-"), r.address ? r.address : "-") << r.text;
  }
}

}  // namespace
}  // namespace host
