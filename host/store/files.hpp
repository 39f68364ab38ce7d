#pragma once

// Where the host keeps its files, and how it writes them: the helpers that every store shares.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace host {

// A document body beyond this is cut: only its first 32 MiB are read (the state document's own
// route takes more, see http/router.hpp).
inline constexpr std::size_t document_body_limit = 32u * 1024 * 1024;

// Modes of the folders and files the host writes its data into: the owner's alone.
inline constexpr unsigned folder_mode = 0700;
inline constexpr unsigned file_mode = 0600;

// The install folder, Orvenix/PlasticFactory below the user's local application-data folder
// (LOCALAPPDATA, else the home folder, else relative to the working directory). Creates nothing.
std::filesystem::path local_root();

// Path of `file_name` in the data folder; creates the folder (mode 0700) when it is missing,
// ignoring a failure, which then shows up as a failed read or write.
std::filesystem::path data_path(std::string_view file_name);

// Replaces the file at `path` with `bytes` through "<path>.tmp" and a rename, flushing the bytes to
// stable storage before the rename and the folder entry after it.
std::error_code atomic_write(const std::filesystem::path& path, std::string_view bytes);

// Called with the path of a document that a write is about to replace, before it does.
using replace_hook = std::function<void(const std::filesystem::path&)>;

}  // namespace host
