// The host's entry: claim the service port, serve the client and its documents, open the browser.

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/install.hpp"
#include "desktop/launcher.hpp"
#include "http/document_handler.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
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
  // The state document keeps the version it replaces, once an hour; the account gets none.
  auto snapshots = std::make_shared<host::snapshot_store>(host::snapshot_folder());
  snapshots->resume();
  // The state document lives in memory from here on, its changes in a journal until written out;
  // a request to end the process first writes out what the journal holds.
  auto settings = host::state_store_settings_from_env(host::data_path("state.json"));
  settings.before_replace = [snapshots](const auto& path) { snapshots->keep_replaced(path); };
  auto state = std::make_shared<host::state_store>(std::move(settings));
  host::platform::on_termination([state] { state->shutdown(); });
  host::routes table{
      host::state_handler(state),
      host::json_file_handler("account.json"),
      host::heartbeat,
      host::static_handler(),
      // A forced snapshot holds the changes still in the journal too.
      host::snapshot_handler(snapshots, "state.json", [state] { state->write_out(); }),
      host::state_changes_handler(state),
      host::state_sink(state),
  };
  server.start(std::make_shared<const host::router>(port, std::move(table)));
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
