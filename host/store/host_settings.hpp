#pragma once

// The host's own settings, kept in host.json beside state.json: {"lan":true} while the host shares
// the records on the local network. They belong to this PC, not to the records, so they stay out
// of the state document and its snapshots.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace host {

struct host_settings {
  bool lan = false;  // serve the other devices of the local network too
};

// The settings in host.json's text; every setting that is missing, of another type, or in a text
// that is no JSON object takes its default (off).
host_settings host_settings_from_json(std::string_view text);
std::string host_settings_to_json(const host_settings& settings);

// Reads `path`; a missing or unreadable file gives the defaults.
host_settings read_host_settings(const std::filesystem::path& path);
// Replaces `path` whole with the documents' atomic write.
std::error_code write_host_settings(const std::filesystem::path& path, const host_settings& settings);

}  // namespace host
