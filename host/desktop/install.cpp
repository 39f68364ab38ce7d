#include "desktop/install.hpp"

#include <algorithm>

#include "http/assets.hpp"
#include "platform/platform.hpp"
#include "store/files.hpp"

namespace host {

namespace fs = std::filesystem;
namespace pf = host::platform;

namespace {

constexpr unsigned install_folder_mode = 0755;
// Read and write for all (less the file-creation mask); on POSIX also execute, or the installed
// copy could not be started. Windows takes only the read-only attribute from a mode.
#ifdef _WIN32
constexpr unsigned staging_mode = 0666;
#else
constexpr unsigned staging_mode = 0777;
#endif

std::string doubled_quotes(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

std::error_code install_self(fs::path& installed) {
  installed.clear();
  fs::path running;
  if (auto ec = pf::executable_path(running)) return ec;
  std::error_code ec;
  running = fs::absolute(running, ec);
  if (ec) return ec;
  const fs::path target = local_root() / installed_name;
  if (pf::same_path_ignoring_case(running, target)) {
    installed = target;
    return {};
  }
  if (auto e = pf::make_dirs(target.parent_path(), install_folder_mode)) return e;
  std::string bytes;
  if (pf::read_file(running, bytes) != pf::read_status::ok)
    return std::make_error_code(std::errc::io_error);
  // The staging copy is held for this process alone, so two hand-overs started at the same
  // moment cannot mix their bytes in it: the second finds it taken and serves from where it is.
  fs::path staging = target;
  staging += ".new";
  pf::exclusive_file file;
  if (auto e = file.open(staging, staging_mode)) return e;
  if (auto e = file.write(bytes)) return e;
  // Replacing a running program's file is refused on Windows; the staging copy then stays.
  if (auto e = file.rename_to(target)) return e;
  file.close();
  create_shortcuts(target);
  installed = target;
  return {};
}

fs::path install_icon() {
  const fs::path icon = local_root() / "plastic-app.ico";
  const auto files = embedded_files();
  const auto it = std::find_if(files.begin(), files.end(),
                               [](const embedded_file& f) { return f.name == "plastic-app.ico"; });
  if (it != files.end()) (void)atomic_write(icon, it->bytes);
  return icon;
}

std::string shortcut_script(const fs::path& program, const fs::path& icon) {
  const std::string p = doubled_quotes(pf::path_to_utf8(program));
  const std::string i = doubled_quotes(pf::path_to_utf8(icon));
  return "$ws=New-Object -ComObject WScript.Shell; $p='" + p + "'; $i='" + i +
         "'; $d=[Environment]::GetFolderPath('Desktop'); $s=$ws.CreateShortcut((Join-Path $d "
         "'Tovin Plastic Factory.lnk')); $s.TargetPath=$p; $s.WorkingDirectory=(Split-Path $p); "
         "$s.IconLocation=$i; $s.Save(); $m=Join-Path $env:APPDATA 'Microsoft\\Windows\\Start "
         "Menu\\Programs\\Orvenix'; New-Item -ItemType Directory -Force -Path $m | Out-Null; "
         "$s=$ws.CreateShortcut((Join-Path $m 'Tovin Plastic Factory.lnk')); $s.TargetPath=$p; "
         "$s.WorkingDirectory=(Split-Path $p); $s.IconLocation=$i; $s.Save()";
}

void create_shortcuts(const fs::path& installed) {
  const fs::path icon = install_icon();
  (void)pf::run_program("powershell.exe", {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                                           shortcut_script(installed, icon)});
}

void start_installed(const fs::path& installed) {
  (void)pf::start_program(installed, {"--run"}, installed.parent_path());
}

bool hand_over(const std::vector<std::string>& args) {
  fs::path installed;
  if (install_self(installed)) return true;
  fs::path running;
  std::error_code ec;
  if (!pf::executable_path(running)) running = fs::absolute(running, ec);
  if (!ec && pf::same_path_ignoring_case(running, installed)) return true;
  if (std::find(args.begin(), args.end(), "--run") != args.end()) return true;
  start_installed(installed);
  return false;
}

}  // namespace host
