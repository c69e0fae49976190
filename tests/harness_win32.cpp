// Starting a program on Windows: CreateProcess with the words quoted as the C runtime splits
// them, and its two output pipes read at the same time until both close.
#include <windows.h>

#include <string>
#include <thread>

#include "tests/harness.h"

namespace e2e {

namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// One word of a command line, quoted so that the program's C runtime gives it back as it is:
// backslashes count only before a quote, so those are doubled, and the quote escaped.
std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < word.size() && word[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == word.size()) {
      out.append(backslashes * 2, L'\\');  // before the closing quote
      break;
    }
    if (word[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(word[i]);
  }
  out.push_back(L'"');
  return out;
}

// Reads the pipe h into out until the writer closes it.
void drain(HANDLE h, std::string* out) {
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out->append(buf, n);
}

}  // namespace

// CreateProcess hands the programs this process's environment, changes included.
void set_environment(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

void unset_environment(const std::string& name) {
  SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}

bool posix_files() { return false; }

bool make_fifo(const std::string&) { return false; }

Ran run_program(const std::string& program, const std::vector<std::string>& words,
                const std::string& dir) {
  Ran ran;
  std::string native = program;
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  std::wstring app = wide(native);
  std::wstring line = quoted(app);
  for (const std::string& w : words) line += L" " + quoted(wide(w));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return ran;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    return ran;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in;
  si.hStdOutput = out_write;
  si.hStdError = err_write;
  PROCESS_INFORMATION pi{};
  std::wstring cwd = wide(dir);
  BOOL started = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                cwd.c_str(), &si, &pi);
  DWORD start_error = started ? 0 : GetLastError();
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    ran.status = 127;
    ran.err =
        "harness: cannot start the program (system error " + std::to_string(start_error) + ")\n";
    return ran;
  }
  CloseHandle(pi.hThread);
  std::thread err_reader(drain, err_read, &ran.err);
  drain(out_read, &ran.out);
  err_reader.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(pi.hProcess, &code)) ran.status = static_cast<int>(code);
  CloseHandle(pi.hProcess);
  return ran;
}

}  // namespace e2e

namespace e2e {

// Windows runs no test as another user: the program is started where it is.
std::string program_for_other_users(const std::string& program, std::string& why) {
  why.clear();
  return program;
}

}  // namespace e2e
