// POSIX implementation of the platform layer (Linux builds and tests).

#include "platform/platform.hpp"

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <wctype.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/random.h>
#include <unistd.h>

#include <nettle/sha2.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

// Carries out the platform services with POSIX calls and reports failures as error codes built
// from errno. Functions that open a file for one job hold it in fd_guard, while exclusive_file and
// file_writer keep their descriptor between calls, with -1 meaning closed; byte output goes
// through write_all. start_program and run_program share spawn and differ only in who waits for
// the child. For termination, the signals are first blocked, then a waiting thread takes one, runs
// the callback and ends the process.
extern char** environ;

namespace host::platform {

namespace {

// The default argument is evaluated at the call, so errno must still be that of the failing call.
// Pass `e` when another call came in between or when the error arrived as a return value.
std::error_code last_error(int e = errno) { return {e, std::generic_category()}; }

// Closes a descriptor on every path out of a function.
class fd_guard {
 public:
  explicit fd_guard(int fd) : fd_(fd) {}
  ~fd_guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  fd_guard(const fd_guard&) = delete;
  fd_guard& operator=(const fd_guard&) = delete;
  int get() const { return fd_; }
  // Gives up ownership: the stored -1 makes the destructor skip the close.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes all of `bytes` to `fd`, however many calls it takes.
std::error_code write_all(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked. If 4 of 10 are taken, the next round offers the other
  // 6.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted call wrote nothing, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The result borrows its pointers from `program` and `args`, so both must outlive the spawn call.
// Two arguments need four slots: the program name, the two arguments and the closing null.
std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Spawns without a shell; standard input and output go to /dev/null.
std::error_code spawn(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& workdir, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error is redirected too: descriptor 0 is opened for reading, 1 and 2 for writing.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // This happens in the child, before the program is loaded, so the host's own working directory
  // does not change.
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  const std::string prog = program.string();
  auto argv = make_argv(prog, args);
  // posix_spawnp searches PATH only for a name without a slash, like the shell would.
  int rc = ::posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno.
  return rc == 0 ? std::error_code{} : last_error(rc);
}

}  // namespace

std::optional<std::string> env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::error_code executable_path(fs::path& out) {
  std::error_code ec;
  // The kernel keeps this link pointing at the running program's file.
  out = fs::read_symlink("/proc/self/exe", ec);
  return ec;
}

std::error_code make_dirs(const fs::path& dir, unsigned mode) {
  if (dir.empty()) return {};
  struct stat st{};
  // An existing folder ends the recursion. With only /a present, /a/b/c goes up to /a and then
  // creates b and c on the way back. stat follows links, so a link to a folder is accepted.
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::error_code{} : last_error(ENOTDIR);
  const fs::path parent = dir.parent_path();
  // The root is its own parent and a bare relative name has an empty one; both stop the climb
  // here.
  if (!parent.empty() && parent != dir) {
    if (auto ec = make_dirs(parent, mode)) return ec;
  }
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  const int e = errno;
  // Another process may have created the folder since the first stat, which is as good as creating
  // it here. The errno of mkdir was saved because this stat can overwrite it.
  if (e == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return last_error(e);
}

bool exists(const fs::path& p) {
  struct stat st{};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(p.c_str(), &st) == 0;
}

read_status read_file(const fs::path& p, std::string& out) {
  fd_guard fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? read_status::missing : read_status::failed;
  struct stat st{};
  // Opening a folder for reading succeeds, so folders have to be turned away here.
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return read_status::failed;
  out.clear();
  // The size is only a hint for the allocation. The loop reads until end of file, so a file that
  // grows meanwhile is still taken up to its end.
  out.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_status::failed;
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return read_status::ok;
}

std::error_code write_file_synced(const fs::path& p, std::string_view bytes, unsigned mode) {
  fd_guard fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (fd.get() < 0) return last_error();
  if (auto ec = write_all(fd.get(), bytes)) return ec;
  if (::fsync(fd.get()) != 0) return last_error();
  // Closing by hand lets a close error reach the caller; release() keeps the guard from closing
  // the same number again.
  if (::close(fd.release()) != 0) return last_error();
  return {};
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  // Both paths must lie on one file system, otherwise rename fails with EXDEV.
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : last_error();
}

std::error_code sync_dir(const fs::path& dir) {
  // The parent_path() of a bare file name is empty and means the current folder.
  fd_guard fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  return ::fsync(fd.get()) == 0 ? std::error_code{} : last_error();
}

std::error_code start_program(const fs::path& program, const std::vector<std::string>& args,
                              const fs::path& workdir) {
  pid_t pid = 0;
  if (auto ec = spawn(program, args, workdir, pid)) return ec;
  // Nobody waits for the program; a small thread reaps it so it leaves no zombie behind.
  std::thread([pid] {
    int status = 0;
    // waitpid is repeated only when a signal interrupted it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::error_code run_program(const fs::path& program, const std::vector<std::string>& args,
                            int* exit_status) {
  pid_t pid = 0;
  if (auto ec = spawn(program, args, {}, pid)) return ec;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return last_error();
  }
  // A program that exits with 3 gives 3; one ended by a signal has no exit code and gives -1.
  if (exit_status) *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return {};
}

std::optional<std::size_t> descriptor_limit() {
  struct rlimit limit{};
  // rlim_cur is the soft limit, the one the kernel enforces.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

namespace {

// Decodes UTF-8 into code points; a byte that starts no valid sequence stands for itself.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length; 0 marks a continuation byte or an invalid lead.
    // The bytes E0 A6 95 give length 3 and the parts 0, 0x26 and 0x15, which join to U+0995.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (d >> 6) == 2;
      cp = (cp << 6) | (d & 0x3f);
    }
    if (!ok) {
      // Byte 0xFF becomes 0xDCFF. Only this one byte is skipped, so decoding resumes at the next.
      out.push_back(0xDC00 + c);  // keeps undecodable bytes distinct and comparable
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  // The C.UTF-8 locale's lower-case mapping is the Unicode simple mapping.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // Without that locale, letters beyond ASCII are compared exactly.
  if (!utf8) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

}  // namespace

bool same_path_ignoring_case(const fs::path& a, const fs::path& b) {
  const std::u32string x = decode_utf8(a.native()), y = decode_utf8(b.native());
  // Folding maps one code point to one code point, so texts of different length cannot match.
  // Nothing is normalized: a composed letter and its decomposed form differ.
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (fold(x[i]) != fold(y[i])) return false;
  return true;
}

exclusive_file::~exclusive_file() { close(); }

std::error_code exclusive_file::open(const fs::path& p, unsigned mode) {
  close();
  // Not truncated on open: another holder's bytes must stay untouched until the lock is ours.
  const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return last_error();
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    // Saved because close may change errno.
    const int e = errno;
    ::close(fd);
    return last_error(e);
  }
  fd_ = fd;
  path_ = p;
  return {};
}

std::error_code exclusive_file::write(std::string_view bytes) { return write_all(fd_, bytes); }

std::error_code exclusive_file::rename_to(const fs::path& target) {
  // The lock belongs to the open file and not to its name, so it survives the rename. path_
  // follows, so that a further rename starts from the current name.
  if (::rename(path_.c_str(), target.c_str()) != 0) return last_error();
  path_ = target;
  return {};
}

void exclusive_file::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

file_writer::~file_writer() { (void)close(); }

std::error_code file_writer::create(const fs::path& p, unsigned mode) {
  (void)close();
  fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  return fd_ < 0 ? last_error() : std::error_code{};
}

std::error_code file_writer::open_append(const fs::path& p, unsigned mode) {
  (void)close();
  // O_APPEND makes the kernel place every write at the current end, also after truncate has moved
  // it.
  fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode));
  return fd_ < 0 ? last_error() : std::error_code{};
}

std::error_code file_writer::write(std::string_view bytes) { return write_all(fd_, bytes); }

std::error_code file_writer::sync() {
  // The data and the size it needs: nothing else of the file's metadata.
  return ::fdatasync(fd_) == 0 ? std::error_code{} : last_error();
}

// Offset 0 with length 0 covers the whole file. The result is ignored because this is only a head
// start: durability still comes from sync().
void file_writer::start_writeback() {
#ifdef __linux__
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

std::error_code file_writer::truncate(std::uint64_t size) {
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? std::error_code{} : last_error();
}

std::error_code file_writer::close() {
  if (fd_ < 0) return {};
  // fd_ is cleared even when close fails, because Linux frees the number anyway and a second close
  // could hit an unrelated file.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? std::error_code{} : last_error();
}

bool file_writer::is_open() const {
  return fd_ >= 0;
}

file_stamp stamp_of(const fs::path& p) {
  struct stat st {};
  file_stamp s;
  if (::stat(p.c_str(), &st) != 0) return s;
  s.exists = true;
  s.size = static_cast<std::uint64_t>(st.st_size);
  // Nanoseconds since the epoch: 5 s and 7 ns give 5000000007.
  s.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // A file renamed into place brings its own inode, so a replacement shows even when size and time
  // agree.
  s.identity = static_cast<std::uint64_t>(st.st_ino);
  return s;
}

namespace {
// Blocking and waiting both use this one set, so a signal added here is covered in both places.
sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

// Threads inherit the mask of the thread that starts them, which is why this has to come before
// the first one.
void block_termination_signals() {
  const sigset_t set = termination_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void on_termination(std::function<void()> fn) {
  std::thread([fn = std::move(fn)] {
    const sigset_t set = termination_signals();
    int sig = 0;
    while (::sigwait(&set, &sig) != 0) {
    }
    // Runs on an ordinary thread and not inside a signal handler, so it may lock and allocate.
    fn();
    // No destructors and no exit handlers: the other threads are still at work.
    ::_exit(0);
  }).detach();
}

std::error_code random_bytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    // getrandom may return fewer bytes than asked for large requests, so the loop continues behind
    // what it got.
    const ssize_t got = ::getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return {};
}

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<unsigned char, 32> digest{};
  sha256_digest(&ctx, digest.size(), digest.data());
  return digest;
}

}  // namespace host::platform
