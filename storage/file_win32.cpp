// The real file system behind the file layer on Windows: Win32 calls on files in one
// directory, every file binary, names passed as UTF-16.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "storage/file.h"

namespace storage {
namespace {

// Windows locks are mandatory: a lock over the game's bytes would stop the game, or gxhost
// show, from reading them while a run holds it. The lock is one byte far past the end of
// any game file, where no reader ever reads.
constexpr std::uint64_t kLockOffset = 0x7fffffff00000000;

// The UTF-16 form of a UTF-8 name; empty when name is not valid UTF-8.
std::wstring wide(const std::string& name) {
  if (name.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                              static_cast<int>(name.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                      out.data(), n);
  return out;
}

// The UTF-8 form of a UTF-16 name; empty when it cannot be converted.
std::string narrow(const std::wstring& name) {
  if (name.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// An OVERLAPPED that carries offset, for a read or write at it on a handle opened for
// synchronous use (the call still waits; the handle's own file position is not used).
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// The system's words for the error e ("Access is denied"), without the closing full stop.
std::string system_words(DWORD e) {
  for (DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
    char* text = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, e, language, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = n != 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.')) {
      words.pop_back();
    }
    if (!words.empty()) return words;
  }
  return "system error " + std::to_string(e);
}

// The failure of the call context for the system's error e, in its words.
Status win32_error(std::string context, DWORD e) {
  std::string reason = system_words(e);
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
    return Status::not_found(std::move(context), std::move(reason));
  }
  return Status::error(std::move(context), std::move(reason));
}

// Which file h has open: the volume's serial number and the file's index on it.
std::optional<FileIdentity> identity_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The most one ReadFile or WriteFile call is given.
constexpr std::size_t kMaxCall = 1u << 30;

// An open handle and its lock.
struct OpenHandle {
  HANDLE h = INVALID_HANDLE_VALUE;
  bool locked = false;

  // Drops the lock and closes the handle; false when it was closed already or the close
  // failed. Every later call on it fails.
  bool close() {
    if (h == INVALID_HANDLE_VALUE) return false;
    if (locked) {
      OVERLAPPED ov = at(kLockOffset);
      UnlockFileEx(h, 0, 1, 0, &ov);
      locked = false;
    }
    HANDLE was = h;
    h = INVALID_HANDLE_VALUE;
    return CloseHandle(was) != 0;
  }
  ~OpenHandle() { close(); }
};

class WindowsFile : public File {
 public:
  WindowsFile(std::shared_ptr<OpenHandle> handle, std::string name)
      : handle_(std::move(handle)), name_(std::move(name)) {}
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (closed()) return -1;
    std::size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(offset + done);
      DWORD want = static_cast<DWORD>(n - done < kMaxCall ? n - done : kMaxCall);
      DWORD got = 0;
      if (!ReadFile(handle_->h, static_cast<char*>(buf) + done, want, &got, &ov)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    if (done > static_cast<std::size_t>(std::numeric_limits<long>::max())) return -1;
    return static_cast<long>(done);
  }

  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (closed()) return win32_error("write " + name_, ERROR_INVALID_HANDLE);
    std::size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(offset + done);
      DWORD want = static_cast<DWORD>(n - done < kMaxCall ? n - done : kMaxCall);
      DWORD put = 0;
      if (!WriteFile(handle_->h, static_cast<const char*>(buf) + done, want, &put, &ov)) {
        return win32_error("write " + name_, GetLastError());
      }
      if (put == 0) return win32_error("write " + name_, ERROR_DISK_FULL);
      done += put;
    }
    return {};
  }

  std::optional<std::uint64_t> size() override {
    LARGE_INTEGER s;
    if (closed() || !GetFileSizeEx(handle_->h, &s)) return std::nullopt;
    return static_cast<std::uint64_t>(s.QuadPart);
  }

  Status truncate(std::uint64_t length) override {
    if (closed()) return win32_error("truncate " + name_, ERROR_INVALID_HANDLE);
    FILE_END_OF_FILE_INFO eof{};
    eof.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFileInformationByHandle(handle_->h, FileEndOfFileInfo, &eof, sizeof eof)) {
      return win32_error("truncate " + name_, GetLastError());
    }
    return {};
  }

  Status sync() override {
    if (closed()) return win32_error("sync " + name_, ERROR_INVALID_HANDLE);
    if (!FlushFileBuffers(handle_->h)) return win32_error("sync " + name_, GetLastError());
    return {};
  }

  bool try_lock() override {
    if (closed()) return false;
    if (handle_->locked) return true;
    OVERLAPPED ov = at(kLockOffset);
    handle_->locked = LockFileEx(handle_->h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                 1, 0, &ov) != 0;
    return handle_->locked;
  }

  std::optional<FileIdentity> identity() override {
    if (closed()) return std::nullopt;
    return identity_of(handle_->h);
  }

  // A disk file, not a pipe, a console or a device such as NUL.
  bool regular() override {
    BY_HANDLE_FILE_INFORMATION info;
    return !closed() && GetFileType(handle_->h) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle_->h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  Status close() override {
    if (closed()) return win32_error("close " + name_, ERROR_INVALID_HANDLE);
    if (!handle_->close()) return win32_error("close " + name_, GetLastError());
    return {};
  }

 private:
  bool closed() const { return handle_->h == INVALID_HANDLE_VALUE; }
  std::shared_ptr<OpenHandle> handle_;
  std::string name_;  // for the messages of failed calls
};

class WindowsFileSystem : public FileSystem {
 public:
  explicit WindowsFileSystem(std::string root) : root_(std::move(root)) {}

  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override {
    file.reset();
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
      case OpenMode::kUpdate:
        access |= GENERIC_WRITE;
        break;
      case OpenMode::kCreate:
      case OpenMode::kCreateOwn:
        access |= GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
      case OpenMode::kRead:
      case OpenMode::kReadOwn:
        break;
    }
    // A file to be written is never reached through a symbolic link or a junction: the
    // reparse point itself is opened, and refused below.
    if (mode != OpenMode::kRead) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    if (mode == OpenMode::kReadOwn) flags |= FILE_FLAG_BACKUP_SEMANTICS;
    // Shared for reading, writing and deleting, as a POSIX file is: the game or gxhost may
    // read a file that a run holds open, and a file held open may be removed or renamed
    // over. The handle is not inherited by programs started later.
    const std::wstring at = path(name);
    auto try_open = [&] {
      return CreateFileW(at.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, flags, nullptr);
    };
    HANDLE h = try_open();
    BY_HANDLE_FILE_INFORMATION info;
    // A file of its own at the name is emptied in place (a file removed while another handle
    // holds it keeps its name until that closes, so that no new one could be made); a link
    // there, or a name of a file that has others, is removed instead (the link itself, this
    // one name, never what it leads to), and a new file made, a few tries should another
    // program put one there again in between.
    for (int tries = 0; h != INVALID_HANDLE_VALUE && creates(mode) && tries < 3; ++tries) {
      if (!GetFileInformationByHandle(h, &info)) break;
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && info.nNumberOfLinks <= 1) {
        FILE_END_OF_FILE_INFO eof{};
        if (SetFileInformationByHandle(h, FileEndOfFileInfo, &eof, sizeof eof)) break;
      }
      CloseHandle(h);
      h = INVALID_HANDLE_VALUE;
      if (!DeleteFileW(at.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) break;
      disposition = CREATE_NEW;
      h = try_open();
    }
    if (h == INVALID_HANDLE_VALUE) return win32_error("open " + name, GetLastError());
    if (mode != OpenMode::kRead && GetFileInformationByHandle(h, &info)) {
      const char* refused = nullptr;
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        refused = "it is a symbolic link (a reparse point), which is never written through";
      } else if (mode == OpenMode::kReadOwn &&
                 (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refused = "it is a folder";
      } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                 info.nNumberOfLinks > 1) {
        refused = "it has a second name (a hard link), which writing it would change too";
      }
      if (refused != nullptr) {
        CloseHandle(h);
        return Status::error("open " + name, refused);
      }
    }
    auto handle = std::make_shared<OpenHandle>();
    handle->h = h;
    std::vector<std::weak_ptr<OpenHandle>>& held = open_[key(name)];
    std::erase_if(held, [](const std::weak_ptr<OpenHandle>& w) { return w.expired(); });
    held.push_back(handle);
    file = std::make_unique<WindowsFile>(std::move(handle), name);
    return {};
  }

  // A file removed while open keeps its name until its last handle closes (older Windows,
  // and wine); a new file of that name cannot be made until then.
  Status remove(const std::string& name) override {
    if (!DeleteFileW(path(name).c_str())) return win32_error("remove " + name, GetLastError());
    return {};
  }

  // Windows refuses to rename over a file that is open (access denied, whatever the sharing),
  // where POSIX replaces the name and leaves the open file to its holders. So the handles of
  // this file system that hold the lock on to are closed first (datatrim's lock on gxdata.dat
  // lasts until just before its copy takes the name); the caller closes any other handle on
  // to. Another program that holds to open makes the rename fail, and to stays as it was.
  // Write-through: the rename is on the disk when the call returns, so there is no directory
  // to sync after it.
  Status rename(const std::string& from, const std::string& to) override {
    close_locked(to);
    if (!MoveFileExW(path(from).c_str(), path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return win32_error("rename " + from + " to " + to, GetLastError());
    }
    return {};
  }

  bool exists(const std::string& name) override {
    return GetFileAttributesW(path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::optional<FileIdentity> identity(const std::string& name) override {
    HANDLE h = open_name_itself(name);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> id = identity_of(h);
    CloseHandle(h);
    return id;
  }

  Link link_at(const std::string& name) override {
    DWORD a = GetFileAttributesW(path(name).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return Link::kNone;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Link::kSymbolic;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return Link::kNone;
    HANDLE h = open_name_itself(name);
    if (h == INVALID_HANDLE_VALUE) return Link::kNone;
    BY_HANDLE_FILE_INFORMATION info;
    const bool more = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
    CloseHandle(h);
    return more ? Link::kHard : Link::kNone;
  }

  // Windows files have no POSIX owner, group and mode: a new file takes the permissions its
  // directory hands down, as the file it replaces did when it was made. True when from is
  // missing or there (to's permissions are left as they are), false when from cannot be
  // looked at.
  Status copy_owner(const std::string& from, const std::string& to, Permissions) override {
    (void)to;
    if (GetFileAttributesW(path(from).c_str()) != INVALID_FILE_ATTRIBUTES) return {};
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
    return win32_error("find the owner of " + from, e);
  }

  // Windows has no sync of a directory's entries: rename writes through instead. True when
  // the directory is there.
  Status sync_dir() override {
    DWORD a = GetFileAttributesW(wide(root_).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
      return win32_error("find the directory " + root_, GetLastError());
    }
    if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return win32_error("find the directory " + root_, ERROR_DIRECTORY);
    }
    return {};
  }

  // Windows folders have no POSIX owner and mode: a new one takes the permissions its parent
  // hands down, as the game's files did.
  bool make_dir(const std::string& name, const std::string& like, std::string* why) override {
    (void)like;
    if (CreateDirectoryW(path(name).c_str(), nullptr)) return true;
    if (why) *why = system_words(GetLastError());
    return false;
  }

  std::optional<std::vector<FolderEntry>> list_dir(const std::string& name) override {
    // The folder itself, not a junction or a symbolic link to one.
    const DWORD a = GetFileAttributesW(path(name).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return std::nullopt;
    }
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(path(name + "/*").c_str(), FindExInfoBasic, &found,
                                FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<FolderEntry> entries;
    do {
      const std::string entry = narrow(found.cFileName);
      if (entry.empty() || entry == "." || entry == "..") continue;
      EntryKind kind = EntryKind::kFile;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        kind = EntryKind::kOther;
      } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind = EntryKind::kFolder;
      } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        kind = EntryKind::kOther;
      }
      entries.push_back({entry, kind});
    } while (FindNextFileW(h, &found));
    const bool ended = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    if (!ended) return std::nullopt;
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& x, const FolderEntry& y) { return x.name < y.name; });
    return entries;
  }

  bool remove_dir(const std::string& name) override {
    return RemoveDirectoryW(path(name).c_str()) != 0;
  }

  // As sync_dir: nothing to force; true when the folder is there.
  bool sync_folder(const std::string& name) override {
    const DWORD a = GetFileAttributesW(path(name).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // The bytes read and written: no reparse point is followed (the link itself would be
  // opened, and is no regular file), and the copy is a new file (CREATE_NEW).
  Copied copy_file(const std::string& from, const std::string& to, std::string* why) override {
    HANDLE in = CreateFileW(path(from).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
      if (why) *why = "cannot open " + from + ": " + system_words(GetLastError());
      return Copied::kFailed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(in, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        GetFileType(in) != FILE_TYPE_DISK) {
      if (why) *why = from + " is not a regular file";
      CloseHandle(in);
      return Copied::kFailed;
    }
    HANDLE out = CreateFileW(path(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      if (why) *why = "cannot make " + to + ": " + system_words(GetLastError());
      CloseHandle(in);
      return Copied::kFailed;
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
        ok = false;
        if (why) *why = "cannot read " + from + ": " + system_words(GetLastError());
        break;
      }
      if (got == 0) break;
      DWORD put = 0;
      if (!WriteFile(out, buf.data(), got, &put, nullptr) || put != got) {
        ok = false;
        if (why) *why = "cannot write the copy of " + from + ": " + system_words(GetLastError());
        break;
      }
    }
    if (ok && !FlushFileBuffers(out)) {
      ok = false;
      if (why) *why = "cannot sync the copy of " + from + ": " + system_words(GetLastError());
    }
    if (!CloseHandle(out) && ok) {
      ok = false;
      if (why) *why = "cannot close the copy of " + from;
    }
    CloseHandle(in);
    if (!ok) {
      DeleteFileW(path(to).c_str());
      return Copied::kFailed;
    }
    return Copied::kWritten;
  }

 private:
  // The file at name itself (a reparse point not followed), opened for no access at all,
  // which no sharing mode or lock of another handle refuses.
  HANDLE open_name_itself(const std::string& name) const {
    return CreateFileW(
        path(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  std::wstring path(const std::string& name) const { return wide(root_ + "/" + name); }
  // Windows names are case-blind: the key of a name is its lower-case ASCII form.
  static std::string key(std::string name) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
  }
  // Closes the handles opened here on name that hold its lock.
  void close_locked(const std::string& name) {
    auto it = open_.find(key(name));
    if (it == open_.end()) return;
    for (const std::weak_ptr<OpenHandle>& w : it->second) {
      std::shared_ptr<OpenHandle> h = w.lock();
      if (h && h->locked) h->close();
    }
  }
  std::string root_;
  std::map<std::string, std::vector<std::weak_ptr<OpenHandle>>> open_;  // by key(name)
};

}  // namespace

std::unique_ptr<FileSystem> make_real_file_system(const std::string& root) {
  return std::make_unique<WindowsFileSystem>(root);
}

}  // namespace storage
