#pragma once

// The installation hand-over: a copy started from anywhere but the install folder copies itself
// there, writes the icon and the two shortcuts, starts the installed copy and ends.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace host {

// Name of the installed copy in the install folder.
inline constexpr const char* installed_name = "TovinPlasticFactory.exe";

// The installed copy's path; copies the running executable there (through "<path>.new") unless it
// already is the installed copy. On failure `installed` is empty.
std::error_code install_self(std::filesystem::path& installed);

// Writes the embedded icon into the install folder and gives its path (also when the write failed).
std::filesystem::path install_icon();

// The PowerShell command that makes both shortcuts, with the two paths put in (single quotes
// doubled, as a single-quoted PowerShell string needs).
std::string shortcut_script(const std::filesystem::path& program, const std::filesystem::path& icon);

// Writes the icon and runs the shortcut script with powershell.exe, waiting for it; failures are
// ignored.
void create_shortcuts(const std::filesystem::path& installed);

// Starts the installed copy with "--run" from its folder, without waiting; failures are ignored.
void start_installed(const std::filesystem::path& installed);

// The first step of main. True when this process goes on to serve; false when it handed over to
// the installed copy and should end. `args` are the arguments after the program's name.
bool hand_over(const std::vector<std::string>& args);

}  // namespace host
