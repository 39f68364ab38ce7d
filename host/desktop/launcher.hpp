#pragma once

// Shows the client in a browser: an Edge or Chrome app window when one is installed, else the
// system's own handler for web addresses.

#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct launch_command {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// "http://127.0.0.1:<port>/"
std::string service_url(unsigned port);

// The first candidate browser that exists, with the app-window arguments; without one, the
// system's handler (rundll32 url.dll,FileProtocolHandler on Windows, xdg-open elsewhere).
launch_command browser_command(unsigned port);

// Starts the chosen program and returns at once; every failure is silent.
void open_app(unsigned port);

}  // namespace host
