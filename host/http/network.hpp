#pragma once

// Sharing on the local network: the owner's choice, kept in host.json, and the listeners that
// follow it on the PC's private IPv4 addresses. While sharing is on, the host listens on each of
// them at the service's port, besides 127.0.0.1; addresses that come or go (a cable plugged in, a
// Wi-Fi network joined) are picked up within seconds. Switching it off closes those listeners and
// every connection that came in on them.
//
// One listener per address rather than one on 0.0.0.0: the loopback listener stays exactly as it
// is for the life of the process (Linux refuses 0.0.0.0:P beside a listening 127.0.0.1:P, and
// giving up 127.0.0.1 for a moment would hand the port to another program), no public address of
// the PC is ever listened on, and the listener a connection came in on names where it came from.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace host {

struct network_settings {
  unsigned port = 17853;
  std::filesystem::path settings_file;  // host.json
  // A loopback address (127.0.0.2, say) treated as the PC's network address: listened on instead
  // of the real ones, so that tests never touch the PC's interfaces; listed first.
  std::optional<std::string> test_address;
  // The listeners of the server: open those of `addresses` (closing any others), or close them all
  // and, after the grace, their connections.
  std::function<std::error_code(const std::vector<std::string>& addresses)> listen;
  std::function<void(std::chrono::milliseconds grace)> close;
  // The PC's private IPv4 addresses (the platform's, unless a test gives others).
  std::function<std::vector<std::string>()> own_addresses;
  std::chrono::milliseconds rescan = std::chrono::seconds(5);
};

class network_share {
 public:
  explicit network_share(network_settings settings);
  ~network_share();
  network_share(const network_share&) = delete;
  network_share& operator=(const network_share&) = delete;

  // Reads host.json and, when sharing is on, opens the listeners; from then on looks for new or
  // lost addresses. A listener that cannot be opened now is tried again at the next look.
  void start();

  enum class outcome { done, listen_failed, save_failed };
  // Switches sharing on or off: the listeners first, then host.json, which stays as it was when
  // either fails. `grace`: how long connections from the network stay after switching off.
  outcome set_lan(bool on, std::chrono::milliseconds grace = {});

  bool lan() const;
  // The PC's addresses on its networks, the test address first when there is one.
  std::vector<std::string> addresses() const;
  // Whether "ADDRESS:PORT" names the PC on one of its networks at the service's port.
  bool own_authority(std::string_view authority) const;
  unsigned port() const { return settings_.port; }

 private:
  void refresh_addresses();
  std::vector<std::string> listen_set() const;
  void watch();

  network_settings settings_;
  std::mutex switch_mutex_;        // one switch or look at a time; held while listeners change
  mutable std::mutex state_mutex_;  // over lan_ and addresses_, held for moments only
  bool lan_ = false;
  std::vector<std::string> addresses_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::thread watcher_;
};

// The loopback address that PLASTIC_LAN_TEST_ADDRESS names, when it names one (127.0.0.0/8 other
// than 127.0.0.1); nothing otherwise, so that no setting turns a real interface into a test one.
std::optional<std::string> lan_test_address(std::string_view text);

}  // namespace host
