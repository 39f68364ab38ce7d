/*
 * Picks a program to show the service's page and starts it with the page's address. A fixed table
 * of install places is tried in order against the environment and the file system, and the
 * platform's own opener is the fallback. open_app asks for that choice on each call and keeps
 * nothing between calls.
 */
#include "desktop/launcher.hpp"

#include <array>
#include <string_view>

#include "platform/platform.hpp"

namespace host {

namespace pf = host::platform;

std::string service_url(unsigned port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

launch_command browser_command(unsigned port) {
  struct candidate {
    const char* variable;
    // Folder names below the variable's folder, joined one by one so that the table needs no
    // separators.
    std::array<const char*, 4> parts;
  };
  // Edge looks in the 32-bit program folder first, Chrome in the 64-bit one.
  static constexpr candidate candidates[] = {
      {"ProgramFiles(x86)", {"Microsoft", "Edge", "Application", "msedge.exe"}},
      {"ProgramFiles", {"Microsoft", "Edge", "Application", "msedge.exe"}},
      {"LOCALAPPDATA", {"Microsoft", "Edge", "Application", "msedge.exe"}},
      {"ProgramFiles", {"Google", "Chrome", "Application", "chrome.exe"}},
      {"ProgramFiles(x86)", {"Google", "Chrome", "Application", "chrome.exe"}},
  };
  const std::string url = service_url(port);
  for (const auto& c : candidates) {
    const auto base = pf::env(c.variable);
    // With an empty base the joined path would be relative and be looked up from the current
    // directory, so empty counts as unset.
    if (!base || base->empty()) continue;
    std::filesystem::path path = pf::path_from_utf8(*base);
    for (const char* part : c.parts) path /= part;
    if (pf::exists(path))
      return {path,
              {"--app=" + url, "--window-size=1280,780", "--window-position=90,60", "--no-first-run"}};
  }
#ifdef _WIN32
  return {"rundll32", {"url.dll,FileProtocolHandler", url}};
#else
  return {"xdg-open", {url}};
#endif
}

void open_app(unsigned port) {
  const launch_command cmd = browser_command(port);
  // The first existing candidate is the only one tried, even when it fails to start.
  (void)pf::start_program(cmd.program, cmd.args);
}

}  // namespace host
