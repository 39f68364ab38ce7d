// The host's entry: claim the service port, serve the client and its documents, open the browser.

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/accounts.hpp"
#include "desktop/install.hpp"
#include "desktop/launcher.hpp"
#include "http/access.hpp"
#include "http/events.hpp"
#include "http/guarded_state.hpp"
#include "http/network.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "http/sharing_handler.hpp"
#include "http/snapshot_handler.hpp"
#include "http/state_handler.hpp"
#include "http/static_files.hpp"
#include "platform/platform.hpp"
#include "store/files.hpp"
#include "store/snapshot_store.hpp"
#include "store/state_store.hpp"

#ifndef _WIN32
#include <csignal>
#endif

namespace {

constexpr unsigned default_port = 17853;

// A whole positive number from the environment variable `name`, or nothing.
std::optional<unsigned> env_number(const char* name) {
  const auto text = host::platform::env(name);
  if (!text || text->empty()) return std::nullopt;
  unsigned value = 0;
  auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || p != text->data() + text->size() || value == 0) return std::nullopt;
  return value;
}

// PLASTIC_FACTORY_PORT moves the service for tests and development; the product uses 17853.
unsigned service_port() {
  const auto port = env_number("PLASTIC_FACTORY_PORT");
  return port && *port <= 65535 ? *port : default_port;
}

// PLASTIC_IDLE_TIMEOUT_MS and PLASTIC_BODY_TIMEOUT_MS shorten the idle time of a kept-alive
// connection (90 s) and the no-byte deadline of a request body (30 s), so that tests need not wait
// that long; the product uses the defaults.
host::server_settings server_settings() {
  host::server_settings settings;
  if (const auto ms = env_number("PLASTIC_IDLE_TIMEOUT_MS"))
    settings.idle_timeout = std::chrono::milliseconds(*ms);
  if (const auto ms = env_number("PLASTIC_BODY_TIMEOUT_MS"))
    settings.body_timeout = std::chrono::milliseconds(*ms);
  return settings;
}

// The accounts' clock. PLASTIC_TEST_CLOCK_FILE names a file holding milliseconds to add to the
// system's time, read at every look, so that tests can move the clock of a running host (session
// expiry); the product reads the system's clock alone.
host::auth::clock_fn accounts_clock() {
  const auto file = host::platform::env("PLASTIC_TEST_CLOCK_FILE");
  if (!file || file->empty()) return host::auth::system_now;
  return [path = host::platform::path_from_utf8(*file)] {
    std::string text;
    long long offset = 0;
    if (host::platform::read_file(path, text) == host::platform::read_status::ok)
      std::from_chars(text.data(), text.data() + text.size(), offset);
    return host::auth::system_now() + offset;
  };
}

int host_main(const std::vector<std::string>& args) {
  // Before any thread starts: a termination signal is then taken by the one thread that waits.
  host::platform::block_termination_signals();
  // A copy that is not the installed one installs itself and hands over to it.
  if (!host::hand_over(args)) return 0;
  const unsigned port = service_port();
  host::http_server server(port, server_settings());
  if (server.bind()) {
    // Another instance holds the port: bring its window up and leave.
    host::open_app(port);
    return 0;
  }
  // The state document keeps the version it replaces, once an hour.
  auto snapshots = std::make_shared<host::snapshot_store>(host::snapshot_folder());
  snapshots->resume();
  // The state document lives in memory from here on, its changes in a journal until written out;
  // a request to end the process first writes out what the journal holds.
  auto settings = host::state_store_settings_from_env(host::data_path("state.json"));
  settings.before_replace = [snapshots](const auto& path) { snapshots->keep_replaced(path); };
  auto state = std::make_shared<host::state_store>(std::move(settings));
  host::platform::on_termination([state] { state->shutdown(); });
  // The users and their sessions; the records answer signed-in users only, as their roles allow.
  host::auth::accounts_settings account_settings;
  account_settings.folder = host::data_path("users.json").parent_path();
  account_settings.write_file = host::atomic_write;
  account_settings.now = accounts_clock();
  auto accounts = std::make_shared<host::auth::accounts>(std::move(account_settings));
  accounts->load();
  auto gate = std::make_shared<const host::access_gate>(accounts);
  // Every open window hears of each new version on its socket.
  host::events_settings live_settings;
  live_settings.idle_timeout = server_settings().idle_timeout;
  auto events = std::make_shared<host::events_hub>(accounts, live_settings);
  state->on_change([events](const host::state_event& e) { events->publish(e); });
  host::routes table{
      host::guarded_state(state, accounts),
      [gate](const host::request& req) { return gate->session(req); },
      host::heartbeat,
      host::static_handler(),
      // A forced snapshot holds the changes still in the journal too.
      host::snapshot_handler(snapshots, "state.json", [state] { state->write_out(); }),
      host::guarded_changes(state, accounts),
      host::state_sink(state),
      [gate](const host::request& req) { return gate->users(req); },
      [gate](const host::request& req) { return gate->audit(req); },
      [gate](host::request& req) { return gate->admit(req); },
      [events](const host::request& req) { return events->check(req); },
  };
  // Sharing on the local network, as host.json has it, and adding a device with a code.
  // PLASTIC_LAN_TEST_ADDRESS names a loopback address that stands for the PC's network address.
  host::network_settings sharing;
  sharing.port = port;
  sharing.settings_file = host::data_path("host.json");
  sharing.test_address =
      host::lan_test_address(host::platform::env("PLASTIC_LAN_TEST_ADDRESS").value_or(""));
  sharing.listen = [&server](const auto& addresses) { return server.listen_on_network(addresses); };
  sharing.close = [&server](auto grace) { server.close_network(grace); };
  auto network = std::make_shared<host::network_share>(std::move(sharing));
  network->start();
  host::network_side network_side{
      [network](std::string_view authority) { return network->own_authority(authority); },
      host::network_admission(accounts),
      host::sharing_routes(network, accounts, std::make_shared<host::auth::pairing_codes>()),
  };
  server.start(std::make_shared<const host::router>(port, std::move(table), std::move(network_side)),
               events->upgrader());
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  host::open_app(port);
  server.join();  // serving goes on until the process is ended from outside
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(host::platform::path_to_utf8(argv[i]));
  return host_main(args);
}
#else
int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a peer that went away must not end the process
  return host_main(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
