/*
 * Converts the host's settings to and from JSON text and keeps them in a file. Reading falls back
 * to the defaults without reporting an error, while writing returns its error to the caller.
 */
#include "store/host_settings.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "platform/platform.hpp"
#include "store/files.hpp"

namespace host {

host_settings host_settings_from_json(std::string_view text) {
  host_settings settings;
  boost::system::error_code ec;
  // With an error code passed in, malformed text is reported through `ec` instead of an exception,
  // and the defaults are returned.
  const boost::json::value v = boost::json::parse(text, ec);
  if (ec || !v.is_object()) return settings;
  if (const auto* lan = v.get_object().if_contains("lan"); lan && lan->is_bool())
    settings.lan = lan->get_bool();
  return settings;
}

std::string host_settings_to_json(const host_settings& settings) {
  return std::string(R"({"lan":)") + (settings.lan ? "true" : "false") + "}";
}

host_settings read_host_settings(const std::filesystem::path& path) {
  std::string text;
  if (platform::read_file(path, text) != platform::read_status::ok) return {};
  return host_settings_from_json(text);
}

std::error_code write_host_settings(const std::filesystem::path& path, const host_settings& settings) {
  return atomic_write(path, host_settings_to_json(settings));
}

}  // namespace host
