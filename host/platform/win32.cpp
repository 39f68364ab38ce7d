// Win32 implementation of the platform layer. Wide-character calls throughout, so a user name with
// Bengali letters in the profile path works.

#include "platform/platform.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace host::platform {

namespace {

// Carries out the platform services with Win32 calls, reporting failures as system error codes;
// last_error must run before another call replaces the thread's error value. Texts pass through
// widen and narrow between UTF-8 and UTF-16, and the `mode` arguments are ignored. start_program
// and run_program share create_process, which builds one quoted command line. replace_file repeats
// try_replace while another program holds a file, whereas exclusive_file renames through its own
// open handle. on_termination stores a callback that a hidden window's thread runs when the
// session ends.
std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// The first call measures, the second fills. Lengths are passed explicitly, so no terminator is
// counted. Empty text returns early because MultiByteToWideChar treats a length of 0 as an error.
// The three bytes E0 A6 95 become one wide character.
std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Mirrors widen with the same measure-then-fill pair. A surrogate pair, two wide characters,
// becomes four bytes.
std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

// Owns a handle until the end of the scope. Both null and INVALID_HANDLE_VALUE count as empty,
// because CreateFileW reports failure with the latter while other calls use null.
class handle_guard {
 public:
  explicit handle_guard(HANDLE h) : h_(h) {}
  ~handle_guard() {
    if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) ::CloseHandle(h_);
  }
  handle_guard(const handle_guard&) = delete;
  handle_guard& operator=(const handle_guard&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
};

// Writes all of `bytes` to `h`, however many calls it takes.
std::error_code write_all(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count. The cap of 1 GiB keeps the cast exact: without it, a text of
    // exactly 4 GiB would be cast to 0. A text of 5 GiB goes out in at least five calls.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &n, nullptr)) return last_error();
    // Advances by what was really written, which may be less than the chunk.
    bytes.remove_prefix(n);
  }
  return {};
}

// Quotes one argument so that the C runtime's command-line splitting gives it back unchanged:
// backslashes are literal except before a quote, where they are doubled and the quote escaped.
void append_quoted(std::wstring& cmd, const std::wstring& arg) {
  // An argument without blanks or quotes goes in as it is. An empty one must be quoted, or it
  // would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  // The loop has no end test of its own, because the end may only be handled after the backslashes
  // before it have been counted.
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      cmd.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      // One backslash before a quote becomes three: two stand for the backslash itself and the
      // third escapes the quote.
      cmd.append(backslashes * 2 + 1, L'\\');
    } else {
      // Before any other character backslashes are literal, so C:\my dir keeps its single one.
      cmd.append(backslashes, L'\\');
    }
    cmd += *it;
  }
  cmd += L'"';
}

std::error_code create_process(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& workdir, PROCESS_INFORMATION& pi) {
  // With no application name, CreateProcessW takes the program from the command line and looks a
  // bare name up on the search path (appending ".exe").
  std::wstring cmd;
  // The program comes first and is quoted like an argument; otherwise a path with a space could be
  // cut at the space when the program is looked up.
  append_quoted(cmd, program.wstring());
  for (const auto& a : args) {
    cmd += L' ';
    append_quoted(cmd, widen(a));
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Kept in a variable so that the pointer passed below stays valid during the call.
  const std::wstring dir = workdir.wstring();
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant. FALSE keeps the host's handles from being inherited.
  if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi))
    return last_error();
  return {};
}

}  // namespace

std::optional<std::string> env(const std::string& name) {
  const std::wstring wname = widen(name);
  DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    // Only this error means that the variable is not set; any other outcome of 0 gives an empty
    // text.
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The measuring call counts the terminator and the second does not: for the value abc they
  // return 4 and 3, and the resize drops the extra character.
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return narrow(value);
}

std::error_code executable_path(fs::path& out) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return last_error();
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length proves the path complete. The buffer grows from 260 to 520, 1040 and so on.
    if (n < buf.size()) {
      buf.resize(n);
      out = fs::path(buf);
      return {};
    }
    buf.resize(buf.size() * 2);
  }
}

std::error_code make_dirs(const fs::path& dir, unsigned) {
  if (dir.empty()) return {};
  DWORD attrs = ::GetFileAttributesW(dir.c_str());
  // An existing entry settles the matter: a folder is success, anything else an error. This also
  // ends the recursion at the first parent that exists.
  if (attrs != INVALID_FILE_ATTRIBUTES)
    return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? std::error_code{}
                                              : std::error_code(ERROR_DIRECTORY, std::system_category());
  const fs::path parent = dir.parent_path();
  // A drive root is its own parent, and a bare relative name has an empty one; neither is climbed
  // further.
  if (!parent.empty() && parent != dir) {
    if (auto ec = make_dirs(parent, 0)) return ec;
  }
  if (::CreateDirectoryW(dir.c_str(), nullptr)) return {};
  // Another process may have created the folder after the first check. That is accepted as long as
  // it really is a folder.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    attrs = ::GetFileAttributesW(dir.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return {};
  }
  return last_error();
}

bool exists(const fs::path& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

read_status read_file(const fs::path& p, std::string& out) {
  // Sharing everything means that reading does not stop another program from writing, renaming or
  // removing the file meanwhile.
  handle_guard h(::CreateFileW(p.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    DWORD e = ::GetLastError();
    // A missing parent folder counts as missing just like a missing file; other errors, such as
    // denied access, are failures.
    return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? read_status::missing
                                                                    : read_status::failed;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h.get(), &size)) return read_status::failed;
  out.clear();
  out.reserve(static_cast<std::size_t>(size.QuadPart));
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), chunk, sizeof chunk, &n, nullptr)) return read_status::failed;
    // A successful read of 0 bytes marks the end of the file. The size above only served to
    // reserve memory.
    if (n == 0) break;
    out.append(chunk, n);
  }
  return read_status::ok;
}

std::error_code write_file_synced(const fs::path& p, std::string_view bytes, unsigned) {
  // While this handle is open others may read, rename or remove the file, but an attempt to open
  // it for writing is refused.
  handle_guard h(::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return last_error();
  if (auto ec = write_all(h.get(), bytes)) return ec;
  // Has to happen while the handle is open; the guard closes it on return.
  if (!::FlushFileBuffers(h.get())) return last_error();
  return {};
}

namespace {

// Errors a replace meets while another program (a virus scanner, a backup or indexing tool) has
// one of the two files open for a moment.
bool held_by_another_program(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
      return true;
    default:
      return false;
  }
}

// One attempt: a rename that replaces, else ReplaceFileW, which gets through some holds that the
// rename does not. Without a backup file, a failed ReplaceFileW leaves both files as they were.
DWORD try_replace(const fs::path& from, const fs::path& to) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk.
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return ERROR_SUCCESS;
  // Read at once, because the exists() check below can replace the error value.
  const DWORD moved = ::GetLastError();
  // ReplaceFileW needs an existing target, and it is only worth trying when a hold stopped the
  // rename.
  if (!held_by_another_program(moved) || !platform::exists(to)) return moved;
  if (::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr))
    return ERROR_SUCCESS;
  const DWORD replaced = ::GetLastError();
  // `moved` is known to be a hold at this point, so whichever code is returned, replace_file goes
  // on trying.
  return held_by_another_program(replaced) ? replaced : moved;
}

}  // namespace

// Scanners and backup tools open a file the moment it changes and hold it for a short while, so a
// replace that meets such a hold is tried again with short, growing waits, for about 4 s in all.
std::error_code replace_file(const fs::path& from, const fs::path& to) {
  constexpr DWORD patience_ms = 4000;
  DWORD waited = 0;
  // The waits are 10, 20, 40, 80 and 160 ms, 310 in all, then 250 each. After fifteen of those
  // `waited` is 4060, so the 21st attempt is the last.
  for (DWORD wait = 10;; wait = std::min<DWORD>(wait * 2, 250)) {
    const DWORD error = try_replace(from, to);
    if (error == ERROR_SUCCESS) return {};
    // Errors other than a hold are returned at once, since waiting would not change them.
    if (!held_by_another_program(error) || waited >= patience_ms)
      return {static_cast<int>(error), std::system_category()};
    ::Sleep(wait);
    waited += wait;
  }
}

std::error_code sync_dir(const fs::path&) { return {}; }

// Both handles are closed straight away. That does not end the program; it only lets Windows drop
// its records of the process once it has finished, so no reaping thread is needed as on POSIX.
std::error_code start_program(const fs::path& program, const std::vector<std::string>& args,
                              const fs::path& workdir) {
  PROCESS_INFORMATION pi{};
  if (auto ec = create_process(program, args, workdir, pi)) return ec;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return {};
}

std::error_code run_program(const fs::path& program, const std::vector<std::string>& args,
                            int* exit_status) {
  PROCESS_INFORMATION pi{};
  if (auto ec = create_process(program, args, {}, pi)) return ec;
  // Keeps the process handle open through the wait and the reading of the exit code, and closes it
  // on return.
  handle_guard process(pi.hProcess);
  ::CloseHandle(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  // The unsigned code is reinterpreted as signed, so 0xFFFFFFFF arrives as -1.
  if (exit_status) *exit_status = static_cast<int>(code);
  return {};
}

// Sockets on Windows are kernel handles without a per-process count like POSIX descriptors.
std::optional<std::size_t> descriptor_limit() { return std::nullopt; }

// Compares UTF-16 units with the system's own upper-case table and no language rules, so the
// result does not depend on the user's locale. A failed call returns 0, which is not CSTR_EQUAL
// and so counts as different.
bool same_path_ignoring_case(const fs::path& a, const fs::path& b) {
  const std::wstring& x = a.native();
  const std::wstring& y = b.native();
  return ::CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

exclusive_file::~exclusive_file() { close(); }

// Fails with a sharing violation when the file is already open elsewhere in a way that conflicts.
// The DELETE right requested here is what rename_to needs later.
std::error_code exclusive_file::open(const fs::path& p, unsigned) {
  close();
  // No sharing at all: a second process cannot open the file while it is held, and the rename
  // below goes through this very handle.
  HANDLE h = ::CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  // OPEN_ALWAYS keeps old contents. The file pointer of a new handle is at 0, so setting the end
  // there empties the file.
  if (!::SetEndOfFile(h)) {
    // Taken before CloseHandle, which could change the error value.
    auto ec = last_error();
    ::CloseHandle(h);
    return ec;
  }
  handle_ = h;
  path_ = p;
  return {};
}

std::error_code exclusive_file::write(std::string_view bytes) {
  return write_all(static_cast<HANDLE>(handle_), bytes);
}

// Renames through the open handle, because a rename by path would have to open the file again, and
// the handle shares nothing.
std::error_code exclusive_file::rename_to(const fs::path& target) {
  const std::wstring name = target.wstring();
  // The structure ends in a name of variable length, so the buffer is extended by the name's
  // bytes: 20 more for 10 characters. The structure's own room for one character leaves space for
  // a zero terminator.
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  // Counted in bytes, not characters, and without the terminator.
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  if (!::SetFileInformationByHandle(static_cast<HANDLE>(handle_), FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())))
    return last_error();
  path_ = target;
  return {};
}

// Null is the only empty state, since open() never stores INVALID_HANDLE_VALUE. Clearing it makes
// a second close harmless.
void exclusive_file::close() {
  if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

file_writer::~file_writer() { (void)close(); }

namespace {
// Leaving out FILE_SHARE_WRITE means that a second writer is refused while this handle is open.
HANDLE open_for_writing(const fs::path& p, DWORD disposition) {
  // Readers may look at the file while it is written; it may be renamed or removed meanwhile.
  return ::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

std::error_code file_writer::create(const fs::path& p, unsigned) {
  (void)close();
  HANDLE h = open_for_writing(p, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  handle_ = h;
  // Reset because the same object may have been used for appending before.
  append_ = false;
  return {};
}

std::error_code file_writer::open_append(const fs::path& p, unsigned) {
  (void)close();
  HANDLE h = open_for_writing(p, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  handle_ = h;
  append_ = true;
  return {};
}

std::error_code file_writer::write(std::string_view bytes) {
  // The handle has ordinary write access, so the end has to be sought before each write; this also
  // finds the new end after a truncate. A file from create() simply continues at its pointer.
  if (append_) {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(static_cast<HANDLE>(handle_), zero, nullptr, FILE_END))
      return last_error();
  }
  return write_all(static_cast<HANDLE>(handle_), bytes);
}

std::error_code file_writer::sync() {
  return ::FlushFileBuffers(static_cast<HANDLE>(handle_)) ? std::error_code{} : last_error();
}

// Nothing is started ahead here, so sync() does the whole flush.
void file_writer::start_writeback() {}

std::error_code file_writer::truncate(std::uint64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the file pointer, so the pointer has to move first. It stays there, which
  // puts the next write at the new end in both modes.
  if (!::SetFilePointerEx(static_cast<HANDLE>(handle_), at, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(static_cast<HANDLE>(handle_)))
    return last_error();
  return {};
}

std::error_code file_writer::close() {
  if (!handle_) return {};
  // The member is cleared before the result is known, so a failed close is not repeated by the
  // destructor.
  const BOOL ok = ::CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
  return ok ? std::error_code{} : last_error();
}

bool file_writer::is_open() const {
  return handle_ != nullptr;
}

file_stamp stamp_of(const fs::path& p) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  file_stamp s;
  if (!::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return s;
  // Joins the two 32-bit halves of a FILETIME: high 1 and low 5 give 4294967301. The unit is 100
  // ns.
  auto ticks = [](FILETIME t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  s.exists = true;
  s.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  s.modified = static_cast<std::int64_t>(ticks(data.ftLastWriteTime));
  // The attribute data carries no file number, so the creation time serves as identity.
  s.identity = ticks(data.ftCreationTime);
  return s;
}

void block_termination_signals() {}

namespace {
// Allocated once and not freed, so the function stays usable while the process is shutting down.
std::function<void()>* termination_fn = nullptr;

// However often the end is announced, the function runs once; a second thread arriving here would
// wait until the first run has finished.
void run_termination() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (termination_fn) (*termination_fn)();
  });
}

LRESULT CALLBACK session_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The session ends (sign-out, shut-down): finish the work in hand before Windows ends us.
  if (message == WM_ENDSESSION && wparam) {
    run_termination();
    ::ExitProcess(0);
  }
  // Agrees to the end of the session without doing any work yet, because another program may still
  // refuse it.
  if (message == WM_QUERYENDSESSION) return TRUE;
  return ::DefWindowProcW(window, message, wparam, lparam);
}
}  // namespace

void on_termination(std::function<void()> fn) {
  // Stored before the thread starts, so the window procedure finds it already set.
  termination_fn = new std::function<void()>(std::move(fn));
  // A program without windows hears of the session's end only through a top-level window of its
  // own; this one is never shown.
  std::thread([] {
    // Window messages go to the thread that created the window, so creation and message loop must
    // share this thread.
    WNDCLASSW wc{};
    wc.lpfnWndProc = session_window;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinPlasticFactorySession";
    ::RegisterClassW(&wc);
    HWND window = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                    nullptr, wc.hInstance, nullptr);
    // Without the window nothing can deliver the message, so the thread has no more to do.
    if (!window) return;
    MSG msg;
    // GetMessageW returns 0 for a quit message and -1 on error; the comparison ends the loop for
    // both.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }).detach();
}

std::error_code random_bytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    // The length parameter has 32 bits, so larger requests are split as in write_all.
    const ULONG step = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, p, step, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // An NTSTATUS is negative on failure. On success the whole step is filled, so the loop can
    // advance by `step`.
    if (status < 0) return {static_cast<int>(status), std::system_category()};
    p += step;
    size -= step;
  }
  return {};
}

// BCryptHash takes the whole input in one call, so there is no hash object to manage, only the
// algorithm handle to close. The null and 0 stand for no key: this is a plain digest.
std::array<unsigned char, 32> sha256(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return digest;
  (void)::BCryptHash(alg, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                     static_cast<ULONG>(bytes.size()), digest.data(), digest.size());
  ::BCryptCloseAlgorithmProvider(alg, 0);
  return digest;
}

}  // namespace host::platform
