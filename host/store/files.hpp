#pragma once

// The two JSON documents of the client (state.json, account.json) in the data folder, and the file
// helpers the rest of the host shares.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "http_message.hpp"

namespace host {

// Bodies beyond this are cut: only the first 32 MiB of a POST are read (the state document's own
// route takes more, see router.hpp).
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

// The document store's answers, all with "Cache-Control: no-store": JSON; the short errors,
// `{"error":"..."}` and a line feed as plain text; and 405, empty, for a method it does not take.
response store_answer(std::string json);
response store_error(unsigned status, std::string_view message);
response store_not_allowed();

// A request handler over one document file of the data folder: GET reads it, POST replaces it with
// a body that is valid JSON. Writes of one document never overlap, and a read sees a whole document.
handler json_file_handler(std::string file_name, replace_hook before_replace = {});

}  // namespace host
