// Whose a file is that the run may not use, on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <vector>

#include "storage/platform.h"

namespace storage {

namespace {

// The UTF-16 form of a UTF-8 text, and back; empty when it is not valid.
std::wstring wide(const std::string& text) {
  // The conversion call fails on a length of zero, so empty text is answered here.
  if (text.empty()) return std::wstring();
  // The first call only counts. The length is passed, so no closing zero is counted, and the flag
  // makes invalid UTF-8 fail instead of being replaced.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                              static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), n);
  return out;
}
std::string narrow(const wchar_t* text) {
  // With -1 the count includes the closing zero: "games" gives 6, and 1 means empty text, 0 a
  // failure.
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the closing zero
  return out;
}

// True when sid is the user of this process's token.
bool is_process_user(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  // This call is expected to fail; it is made for the size it leaves.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The SID compared below lies inside this buffer, which must outlive the comparison.
  std::vector<unsigned char> info(size);
  bool same = size != 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size) &&
              EqualSid(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, sid);
  CloseHandle(token);
  return same;
}

}  // namespace

std::optional<AccessDenial> access_denial(const std::string& path) {
  const std::wstring w = wide(path);
  const DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() != ERROR_ACCESS_DENIED) return std::nullopt;
    return AccessDenial{};  // a directory on the way is closed
  }
  // Settled before the open below, which would refuse a directory with the same access error as a
  // denied file.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  // The open itself is the test of both rights. OPEN_EXISTING creates nothing, and the sharing
  // flags let others use the file meanwhile.
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return std::nullopt;
  }
  // A file held by another process without sharing fails with a different error, so it is not
  // taken for a denial.
  if (GetLastError() != ERROR_ACCESS_DENIED) return std::nullopt;
  AccessDenial denial;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // owner points into descriptor, so that is freed only after the name and the user have been
  // looked up.
  if (GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
    wchar_t name[256], domain[256];
    DWORD name_size = 256, domain_size = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, owner, name, &name_size, domain, &domain_size, &use)) {
      const std::string d = narrow(domain);
      denial.owner = d.empty() ? narrow(name) : d + "\\" + narrow(name);
    }
    denial.own = is_process_user(owner);
    LocalFree(descriptor);
  }
  return denial;
}

}  // namespace storage
