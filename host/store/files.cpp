#include "store/files.hpp"

#include <string>

#include "platform/platform.hpp"

namespace host {

namespace fs = std::filesystem;
namespace pf = host::platform;

namespace {

std::string home_folder() {
#ifdef _WIN32
  const char* home_var = "USERPROFILE";
#else
  const char* home_var = "HOME";
#endif
  return pf::env(home_var).value_or(std::string());
}

}  // namespace

fs::path local_root() {
  std::string base = pf::env("LOCALAPPDATA").value_or(std::string());
  if (base.empty()) base = home_folder();
  return pf::path_from_utf8(base) / "Orvenix" / "PlasticFactory";
}

fs::path data_path(std::string_view file_name) {
  const fs::path folder = local_root() / "data";
  (void)pf::make_dirs(folder, folder_mode);
  return folder / pf::path_from_utf8(file_name);
}

std::error_code atomic_write(const fs::path& path, std::string_view bytes) {
  const fs::path folder = path.parent_path();
  if (auto ec = pf::make_dirs(folder, folder_mode)) return ec;
  fs::path temp = path;
  temp += ".tmp";
  if (auto ec = pf::write_file_synced(temp, bytes, file_mode)) return ec;
  if (auto ec = pf::replace_file(temp, path)) return ec;
  // The new document is in place once renamed; a failed folder flush only weakens its durability
  // against a power cut in the next moments, so the save still counts as done.
  (void)pf::sync_dir(folder);
  return {};
}

}  // namespace host
