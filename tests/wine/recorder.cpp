// A stand-in for a Windows program in the Wine tests: appends its own name and arguments, as the
// C runtime split them, to the file named by RECORDER_LOG (UTF-8, one argument a line, a line with
// "--end--" after each run).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

static std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

int wmain(int argc, wchar_t** argv) {
  const wchar_t* log = _wgetenv(L"RECORDER_LOG");
  if (!log) return 1;
  FILE* f = _wfopen(log, L"ab");
  if (!f) return 1;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", utf8(argv[i]).c_str());
  std::fprintf(f, "--end--\n");
  std::fclose(f);
  return 0;
}
