// Holds a file open for a while, as a virus scanner, a backup or an indexing tool does on Windows.
// Usage: file_holder <file> <milliseconds> <marker> <sharing>; sharing "rwd" lets others read,
// write and delete (rename) the file meanwhile, as scanners do, "r" only read, as some backup
// tools do. The marker file is created once the file is held, so a test knows the hold has begun.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  const bool share_all = std::wcscmp(argv[4], L"rwd") == 0;
  const DWORD sharing =
      share_all ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  HANDLE held = CreateFileW(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE marker = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  Sleep(static_cast<DWORD>(_wtoi(argv[2])));
  CloseHandle(held);
  return 0;
}
