#pragma once

// The few operating-system services the host needs, behind one interface with a POSIX and a Win32
// implementation. Texts cross this interface as UTF-8; paths as std::filesystem::path.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace host::platform {

namespace fs = std::filesystem;

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> env(const std::string& name);

// Full path of the running executable.
std::error_code executable_path(fs::path& out);

// Creates `dir` with any missing parents; `mode` (POSIX) applies to every folder it creates.
std::error_code make_dirs(const fs::path& dir, unsigned mode);

// Whether anything exists at `p` (file, folder or other entry).
bool exists(const fs::path& p);

enum class read_status { ok, missing, failed };

// Reads a whole file. `missing` only when nothing exists at the path.
read_status read_file(const fs::path& p, std::string& out);

// Creates or truncates `p` with `mode`, writes all of `bytes`, and flushes them to stable storage
// before closing, so a power cut after a successful return cannot leave the file short.
std::error_code write_file_synced(const fs::path& p, std::string_view bytes, unsigned mode);

// Renames `from` onto `to`, replacing an existing `to` in one step. On Windows a replace that
// meets another program holding either file open is tried again for a few seconds.
std::error_code replace_file(const fs::path& from, const fs::path& to);

// Makes the entries of a folder (a rename inside it) durable. Nothing to do on Windows.
std::error_code sync_dir(const fs::path& dir);

// Starts a program and does not wait for it. A program given without a folder is looked up on the
// search path. Never runs through a shell; every argument reaches the program as one argument.
// `workdir` empty: the host's working directory.
std::error_code start_program(const fs::path& program, const std::vector<std::string>& args,
                              const fs::path& workdir = {});

// Runs a program (looked up like start_program) and waits until it ends.
std::error_code run_program(const fs::path& program, const std::vector<std::string>& args,
                            int* exit_status = nullptr);

// How many descriptors (files and sockets together) the process may hold open; nothing when the
// system sets no such limit on sockets (Windows) or none at all.
std::optional<std::size_t> descriptor_limit();

// Whether two paths name the same text without regard to letter case (Unicode simple case
// folding), as the Windows file system compares names.
bool same_path_ignoring_case(const fs::path& a, const fs::path& b);

// A file held for this process alone while it is written and renamed into place: another process
// that opens it at the same time fails instead of writing into it. Closed on destruction.
class exclusive_file {
 public:
  exclusive_file() = default;
  ~exclusive_file();
  exclusive_file(const exclusive_file&) = delete;
  exclusive_file& operator=(const exclusive_file&) = delete;

  // Opens or creates `p` with `mode`, takes it for this process and empties it.
  std::error_code open(const fs::path& p, unsigned mode);
  std::error_code write(std::string_view bytes);
  // Renames the held file onto `target`, replacing it; the file stays held until close.
  std::error_code rename_to(const fs::path& target);
  void close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  fs::path path_;
};

// A file written a piece at a time and flushed to stable storage when asked: the temporary file of
// a document that streams in, and the change journal. Closed on destruction.
class file_writer {
 public:
  file_writer() = default;
  ~file_writer();
  file_writer(const file_writer&) = delete;
  file_writer& operator=(const file_writer&) = delete;

  // Creates or empties `p` (mode for a new file).
  std::error_code create(const fs::path& p, unsigned mode);
  // Opens `p`, creating it when missing; every write goes to its end.
  std::error_code open_append(const fs::path& p, unsigned mode);
  std::error_code write(std::string_view bytes);
  // The bytes written so far on stable storage.
  std::error_code sync();
  // Lets the system start writing what it holds, so that a later sync has less to wait for.
  void start_writeback();
  // Cuts the file to `size` bytes; later writes go to the new end.
  std::error_code truncate(std::uint64_t size);
  std::error_code close();
  bool is_open() const;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
  bool append_ = false;
#else
  int fd_ = -1;
#endif
};

// What tells one version of a file from the next: size, modification time and identity.
struct file_stamp {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;   // in the system's own ticks
  std::uint64_t identity = 0;  // inode, or the creation time on Windows
  bool operator==(const file_stamp&) const = default;
};

// The stamp of the file at `p`; exists is false when there is none (or it cannot be examined).
file_stamp stamp_of(const fs::path& p);

// Runs `fn` once when the process is asked to end (a termination signal; on Windows the end of
// the session), then ends the process. On POSIX, block_termination_signals() must run first,
// before any thread starts, so that the signals reach the one thread that waits for them.
void block_termination_signals();
void on_termination(std::function<void()> fn);

// Fills `out` with `size` bytes from the system's random source (getrandom, BCryptGenRandom).
std::error_code random_bytes(void* out, std::size_t size);

// The SHA-256 digest of `bytes`, by the system's own or a maintained library's implementation.
std::array<unsigned char, 32> sha256(std::string_view bytes);

// UTF-8 text to a path and back, the same on every system.
inline fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}
inline std::string path_to_utf8(const fs::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace host::platform
