#pragma once

// The client files compiled into the executable (generated at build time from the assets folder
// and the client bundle).

#include <span>
#include <string_view>

namespace host {

struct embedded_file {
  std::string_view name;   // bare file name, such as "app.html"
  std::string_view bytes;  // lives as long as the process
  std::string_view etag;   // strong validator of `bytes`, quoted; empty: none
  std::string_view gzipped;       // the same bytes gzip-compressed at build time; empty: none
  std::string_view gzipped_etag;  // validator of `gzipped`, quoted
};

std::span<const embedded_file> embedded_files() noexcept;

}  // namespace host
