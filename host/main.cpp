// The host's entry: claim the service port, serve the client and its documents, open the browser.

#include <charconv>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "document_store.hpp"
#include "launcher.hpp"
#include "platform/platform.hpp"
#include "router.hpp"
#include "server.hpp"
#include "static_files.hpp"

#ifndef _WIN32
#include <csignal>
#endif

namespace {

constexpr unsigned default_port = 17853;

// PLASTIC_FACTORY_PORT moves the service for tests and development; the product uses 17853.
unsigned service_port() {
  const auto text = host::platform::env("PLASTIC_FACTORY_PORT");
  if (!text || text->empty()) return default_port;
  unsigned port = 0;
  auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
  if (ec != std::errc() || p != text->data() + text->size() || port == 0 || port > 65535)
    return default_port;
  return port;
}

int host_main() {
  const unsigned port = service_port();
  host::http_server server(port);
  if (server.bind()) {
    // Another instance holds the port: bring its window up and leave.
    host::open_app(port);
    return 0;
  }
  host::routes table{
      host::json_file_handler("state.json"),
      host::json_file_handler("account.json"),
      host::heartbeat,
      host::static_handler(),
  };
  server.start(std::make_shared<const host::router>(port, std::move(table)));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  host::open_app(port);
  server.join();  // serving goes on until the process is ended from outside
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int, wchar_t**) { return host_main(); }
#else
int main() {
  std::signal(SIGPIPE, SIG_IGN);  // a peer that went away must not end the process
  return host_main();
}
#endif
