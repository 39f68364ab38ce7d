/*
 * Keeps the listeners on the local network in step with the saved sharing choice. start() applies
 * that choice, then a watcher thread rescans the addresses until destruction, while set_lan()
 * changes the choice from outside. switch_mutex_ serializes these steps and is taken before
 * state_mutex_, which guards the values that lan() and addresses() copy out.
 */
#include "http/network.hpp"

#include <algorithm>
#include <boost/asio/ip/address_v4.hpp>

#include "platform/addresses.hpp"
#include "store/host_settings.hpp"

namespace host {

network_share::network_share(network_settings settings) : settings_(std::move(settings)) {
  if (!settings_.own_addresses) settings_.own_addresses = platform::private_ipv4_addresses;
  refresh_addresses();
}

network_share::~network_share() {
  {
    // Set under the mutex so that the watcher cannot miss it between testing the flag and going to
    // sleep.
    std::lock_guard lock(state_mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void network_share::start() {
  {
    std::lock_guard lock(switch_mutex_);
    const bool on = read_host_settings(settings_.settings_file).lan;
    {
      std::lock_guard state(state_mutex_);
      lan_ = on;
    }
    if (on) (void)settings_.listen(listen_set());
  }
  watcher_ = std::thread([this] { watch(); });
}

void network_share::watch() {
  std::unique_lock lock(state_mutex_);
  while (!stop_signal_.wait_for(lock, settings_.rescan, [this] { return stopping_; })) {
    // Released before switch_mutex_ is taken: set_lan() takes the two in the opposite order, and
    // refresh_addresses() locks state_mutex_ itself.
    lock.unlock();
    {
      std::lock_guard switching(switch_mutex_);
      refresh_addresses();
      if (lan()) (void)settings_.listen(listen_set());
    }
    lock.lock();
  }
}

network_share::outcome network_share::set_lan(bool on, std::chrono::milliseconds grace) {
  std::lock_guard lock(switch_mutex_);
  const bool was = lan();
  if (on) {
    refresh_addresses();
    if (settings_.listen(listen_set())) {
      // A failed switch-on closes what it may have opened; when sharing was already on, nothing is
      // closed here.
      if (!was) settings_.close({});
      return outcome::listen_failed;
    }
  }
  // The file is read again too, so a saved choice that differs from the wanted one is rewritten
  // even when the switch changes nothing in memory.
  if (on != was || read_host_settings(settings_.settings_file).lan != on) {
    if (write_host_settings(settings_.settings_file, {on})) {
      if (on && !was) settings_.close({});
      return outcome::save_failed;
    }
  }
  {
    std::lock_guard state(state_mutex_);
    lan_ = on;
  }
  if (!on) settings_.close(grace);
  return outcome::done;
}

bool network_share::lan() const {
  std::lock_guard lock(state_mutex_);
  return lan_;
}

std::vector<std::string> network_share::addresses() const {
  std::lock_guard lock(state_mutex_);
  return addresses_;
}

bool network_share::own_authority(std::string_view authority) const {
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos || authority.substr(colon + 1) != std::to_string(settings_.port))
    return false;
  const auto address = authority.substr(0, colon);
  std::lock_guard lock(state_mutex_);
  return std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end();
}

void network_share::refresh_addresses() {
  std::vector<std::string> found;
  if (settings_.test_address) found.push_back(*settings_.test_address);
  for (auto& a : settings_.own_addresses())
    if (std::find(found.begin(), found.end(), a) == found.end()) found.push_back(std::move(a));
  // Locked after the addresses are gathered, so readers do not wait for the lookup.
  std::lock_guard lock(state_mutex_);
  addresses_ = std::move(found);
}

std::vector<std::string> network_share::listen_set() const {
  if (settings_.test_address) return {*settings_.test_address};
  return addresses();
}

std::optional<std::string> lan_test_address(std::string_view text) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address_v4(std::string(text), ec);
  if (ec) return std::nullopt;
  const auto bytes = address.to_bytes();
  if (!platform::is_loopback_ipv4({bytes[0], bytes[1], bytes[2], bytes[3]}) ||
      address == boost::asio::ip::address_v4::loopback())
    return std::nullopt;
  return address.to_string();
}

}  // namespace host
