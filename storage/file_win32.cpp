// The real file system behind the file layer on Windows: Win32 calls on files in one
// directory, every file binary, names passed as UTF-16, every folder on a name's way held open
// for the call, never through a reparse point.
#include <windows.h>
#include <winioctl.h>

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

// The attributes of the open handle h itself (FILE_ATTRIBUTE_DIRECTORY,
// FILE_ATTRIBUTE_REPARSE_POINT, ...); nothing when they cannot be had.
std::optional<DWORD> attributes_of(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    return tag.FileAttributes;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) return info.dwFileAttributes;
  return std::nullopt;
}

// A folder itself: a directory that is no reparse point (a symbolic link or a junction, which
// would lead elsewhere).
bool plain_folder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Folders held by a call are shared for reading and writing but not for deleting: while the
// call holds one, no program can rename it, remove it or put another in its place, so each
// path through it leads where the call looked.
constexpr DWORD kHeldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kAnyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Handles held open for the length of one call, closed when it ends.
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    for (HANDLE h : handles_) CloseHandle(h);
  }
  void hold(HANDLE h) { handles_.push_back(h); }

 private:
  std::vector<HANDLE> handles_;
};

// Opens the folder at path itself, never through a reparse point, with access, held as
// kHeldShare says. The handle; INVALID_HANDLE_VALUE when it cannot be opened (error says why)
// or is no plain folder (error is ERROR_DIRECTORY, or ERROR_REPARSE_TAG_INVALID for a reparse
// point).
HANDLE hold_folder(const std::wstring& path, DWORD access, DWORD& error) {
  HANDLE h = CreateFileW(path.c_str(), access, kHeldShare, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return h;
  }
  const std::optional<DWORD> a = attributes_of(h);
  if (!a || !plain_folder(*a)) {
    error =
        a && (*a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ERROR_REPARSE_TAG_INVALID : ERROR_DIRECTORY;
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// The reason a folder that is no plain folder gives.
std::string not_a_folder(const std::string& name, DWORD error) {
  if (error == ERROR_REPARSE_TAG_INVALID) {
    return name + " is a symbolic link or a junction, never followed";
  }
  return name + " is not a folder";
}

// Where a name is, found by find(): its path, the path of the folder that holds it, and the
// folders on its way, held for the length of the call.
struct Place {
  Held held;
  std::wstring path;    // the name's own
  std::wstring folder;  // of the folder that holds it: the directory for a bare name
  bool inside = false;  // the name lies in a folder of the directory
};

// The length of the open file h, or nothing.
std::optional<std::uint64_t> length_of(HANDLE h) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(h, &s)) return std::nullopt;
  return static_cast<std::uint64_t>(s.QuadPart);
}

// The names a copy is between, for the statuses of its calls.
struct CopyNames {
  const std::string& from;
  const std::string& to;
};

// Notes in made the failed step and the failure of the call context, for the system's error
// number error (or for reason, when the failure is none of the system's); false, for the
// caller to return. made.how is the caller's to set.
bool copy_failed(CopyMade& made, CopyMade::Step step, std::string context, DWORD error) {
  made.failed = step;
  made.status = win32_error(std::move(context), error);
  return false;
}
bool copy_failed(CopyMade& made, CopyMade::Step step, std::string context, const char* reason) {
  made.failed = step;
  made.status = Status::error(std::move(context), reason);
  return false;
}

// Copies the bytes [from, to) of in to the same offsets of out by ReadFile and WriteFile.
// False on an error, or when in ends before to (it was cut meanwhile), with made filled in.
bool copy_range(HANDLE in, HANDLE out, std::uint64_t from, std::uint64_t to, std::vector<char>& buf,
                const CopyNames& names, CopyMade& made) {
  if (buf.empty()) buf.resize(1 << 20);
  for (std::uint64_t done = from; done < to;) {
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(to - done, buf.size()));
    OVERLAPPED r = at(done);
    DWORD got = 0;
    if (!ReadFile(in, buf.data(), want, &got, &r) && GetLastError() != ERROR_HANDLE_EOF) {
      return copy_failed(made, CopyMade::Step::kRead, "read " + names.from, GetLastError());
    }
    if (got == 0) {
      return copy_failed(made, CopyMade::Step::kOpen, "read " + names.from,
                         "it grew shorter while it was copied");
    }
    OVERLAPPED w = at(done);
    DWORD put = 0;
    if (!WriteFile(out, buf.data(), got, &put, &w) || put != got) {
      return copy_failed(made, CopyMade::Step::kWrite, "write " + names.to, GetLastError());
    }
    done += got;
  }
  return true;
}

// Copies the first length bytes of in into out, which is empty. A sparse file has only its
// allocated ranges copied into a copy made sparse, so that its holes stay holes; where the
// file system cannot say which ranges are allocated, or make a file sparse, every byte is
// copied. The copy ends at length. True when it all got there; else made says what failed.
bool copy_bytes(HANDLE in, HANDLE out, bool sparse, std::uint64_t length, const CopyNames& names,
                CopyMade& made) {
  std::vector<char> buf;
  std::vector<FILE_ALLOCATED_RANGE_BUFFER> ranges;
  DWORD got = 0;
  if (sparse && DeviceIoControl(out, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr)) {
    FILE_ALLOCATED_RANGE_BUFFER ask{};
    ask.FileOffset.QuadPart = 0;
    ask.Length.QuadPart = static_cast<LONGLONG>(length);
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> part(256);
    for (;;) {
      const BOOL done =
          DeviceIoControl(in, FSCTL_QUERY_ALLOCATED_RANGES, &ask, sizeof ask, part.data(),
                          static_cast<DWORD>(part.size() * sizeof part[0]), &got, nullptr);
      if (!done && GetLastError() != ERROR_MORE_DATA) {
        ranges.clear();
        sparse = false;
        break;
      }
      const std::size_t n = got / sizeof part[0];
      ranges.insert(ranges.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n));
      if (done || n == 0) break;
      const LONGLONG next = part[n - 1].FileOffset.QuadPart + part[n - 1].Length.QuadPart;
      ask.Length.QuadPart -= next - ask.FileOffset.QuadPart;
      ask.FileOffset.QuadPart = next;
    }
  } else {
    sparse = false;
  }
  if (!sparse) {
    if (!copy_range(in, out, 0, length, buf, names, made)) return false;
  } else {
    for (const FILE_ALLOCATED_RANGE_BUFFER& r : ranges) {
      const std::uint64_t begin = static_cast<std::uint64_t>(r.FileOffset.QuadPart);
      const std::uint64_t end =
          std::min<std::uint64_t>(begin + static_cast<std::uint64_t>(r.Length.QuadPart), length);
      if (begin < end && !copy_range(in, out, begin, end, buf, names, made)) return false;
    }
  }
  FILE_END_OF_FILE_INFO eof{};
  eof.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFileInformationByHandle(out, FileEndOfFileInfo, &eof, sizeof eof)) {
    return copy_failed(made, CopyMade::Step::kSetLength, "set the length of " + names.to,
                       GetLastError());
  }
  return true;
}

class WindowsFileSystem : public FileSystem {
 public:
  explicit WindowsFileSystem(std::string root) : root_(std::move(root)) {}

  using FileSystem::open;
  // Why the file opened at h in mode is refused (a reparse point, no regular file for a file
  // of its own, a second name); nullptr when it is not.
  static const char* refusal_of(HANDLE h, OpenMode mode, const BY_HANDLE_FILE_INFORMATION& info) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return "it is a symbolic link (a reparse point), which is never followed";
    }
    if (mode == OpenMode::kReadOwn && ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                                       GetFileType(h) != FILE_TYPE_DISK)) {
      return "it is not a regular file";
    }
    if (mode == OpenMode::kReadOwn && info.nNumberOfLinks > 1) {
      return "it has a second name (a hard link), as no file of its own has";
    }
    if (writes(mode) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        info.nNumberOfLinks > 1) {
      return "it has a second name (a hard link), which writing it would change too";
    }
    return nullptr;
  }

  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override {
    file.reset();
    const std::string context = "open " + name;
    Place place;
    if (Status s = find(name, context, place); !s.ok()) return s;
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
    // A file to be written, a file of Orvantis's own and any name inside a folder is never
    // reached through a symbolic link or a junction: the reparse point itself is opened, and
    // refused below.
    const bool itself = mode != OpenMode::kRead || place.inside;
    if (itself) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    if (mode == OpenMode::kReadOwn) flags |= FILE_FLAG_BACKUP_SEMANTICS;
    // Shared for reading, writing and deleting, as a POSIX file is: the game or gxhost may
    // read a file that a run holds open, and a file held open may be removed or renamed
    // over. The handle is not inherited by programs started later.
    const std::wstring& at = place.path;
    auto try_open = [&] {
      return CreateFileW(at.c_str(), access, kAnyShare, nullptr, disposition, flags, nullptr);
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
    if (h == INVALID_HANDLE_VALUE) return win32_error(context, GetLastError());
    if (itself && GetFileInformationByHandle(h, &info)) {
      if (const char* refused = refusal_of(h, mode, info); refused != nullptr) {
        CloseHandle(h);
        return Status::error(context, refused);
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
  // and wine); a new file of that name cannot be made until then. A symbolic link is removed
  // itself.
  Status remove(const std::string& name) override {
    const std::string context = "remove " + name;
    Place place;
    if (Status s = find(name, context, place); !s.ok()) return s;
    if (!DeleteFileW(place.path.c_str())) return win32_error(context, GetLastError());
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
    const std::string context = "rename " + from + " to " + to;
    Place source, target;
    if (Status s = find(from, context, source); !s.ok()) return s;
    if (Status s = find(to, context, target); !s.ok()) return s;
    close_locked(to);
    if (!MoveFileExW(source.path.c_str(), target.path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return win32_error(context, GetLastError());
    }
    return {};
  }

  bool exists(const std::string& name) override {
    Place place;
    return find(name, "", place).ok() &&
           GetFileAttributesW(place.path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::optional<FileIdentity> identity(const std::string& name) override {
    Place place;
    if (!find(name, "", place).ok()) return std::nullopt;
    HANDLE h = open_itself(place.path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> id = identity_of(h);
    CloseHandle(h);
    return id;
  }

  Link link_at(const std::string& name) override {
    Place place;
    if (!find(name, "", place).ok()) return Link::kNone;
    DWORD a = GetFileAttributesW(place.path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return Link::kNone;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Link::kSymbolic;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return Link::kNone;
    HANDLE h = open_itself(place.path);
    if (h == INVALID_HANDLE_VALUE) return Link::kNone;
    BY_HANDLE_FILE_INFORMATION info;
    const bool more = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
    CloseHandle(h);
    return more ? Link::kHard : Link::kNone;
  }

  // Windows files have no POSIX owner, group and mode: a new file takes the permissions its
  // directory hands down, as the file it replaces did when it was made (for a file of
  // Orvantis's own too: the directory's are the sysop's to set). Ok when from is missing or
  // there (to's permissions are left as they are), a failure when from cannot be looked at.
  Status copy_owner(const std::string& from, const std::string& to, Permissions) override {
    (void)to;
    const std::string context = "find the owner of " + from;
    Place place;
    if (Status s = find(from, context, place); !s.ok()) return s.is_not_found() ? Status() : s;
    if (GetFileAttributesW(place.path.c_str()) != INVALID_FILE_ATTRIBUTES) return {};
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
    return win32_error(context, e);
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
  FolderMade make_dir(const std::string& name, const std::string& like) override {
    (void)like;
    Place place;
    if (Status s = find(name, "make " + name, place); !s.ok()) {
      return {FolderMade::Step::kMake, std::move(s)};
    }
    if (CreateDirectoryW(place.path.c_str(), nullptr)) return {};
    return {FolderMade::Step::kMake, win32_error("make " + name, GetLastError())};
  }

  std::optional<std::vector<FolderEntry>> list_dir(const std::string& name) override {
    Place place;
    if (!find(name, "", place).ok()) return std::nullopt;
    DWORD error = 0;
    HANDLE folder = hold_folder(place.path, kFolderAccess, error);
    if (folder == INVALID_HANDLE_VALUE) return std::nullopt;
    place.held.hold(folder);
    return entries_of(folder);
  }

  // A symbolic link or a junction at name is removed itself.
  bool remove_dir(const std::string& name) override {
    Place place;
    return find(name, "", place).ok() && RemoveDirectoryW(place.path.c_str()) != 0;
  }

  // The folder is held (not shared for deleting) while its entries are listed and removed,
  // so that no other folder can be put at its name meanwhile; each entry is opened itself
  // (never through a reparse point) and removed through its handle, and the folder last,
  // through the handle that held it.
  Status remove_folder(const std::string& name) override {
    const std::string context = "remove the folder " + name;
    if (name == ".") return Status::error(context, "it is the directory itself");
    Place place;
    if (Status s = find(name, context, place); !s.ok()) return s;
    HANDLE folder =
        CreateFileW(place.path.c_str(), kFolderAccess | DELETE, kHeldShare, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
        return Status::not_found(context, "there is none");
      }
      return win32_error(context, e);
    }
    place.held.hold(folder);
    const std::optional<DWORD> a = attributes_of(folder);
    if (!a) return win32_error(context, GetLastError());
    if (!plain_folder(*a)) {
      return Status::error(context, (*a & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                                        ? "it is a symbolic link, never followed"
                                        : "it is not a folder");
    }
    std::optional<std::vector<FolderEntry>> entries = entries_of(folder);
    if (!entries) return Status::error(context, "it cannot be listed");
    std::string left;
    Status first_failure;
    for (const FolderEntry& e : *entries) {
      const std::wstring entry = place.path + L"/" + wide(e.name);
      HANDLE h = CreateFileW(entry.c_str(), DELETE | FILE_READ_ATTRIBUTES, kAnyShare, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && first_failure.ok()) {
          first_failure = win32_error("remove " + name + "/" + e.name, error);
        }
        continue;
      }
      const std::optional<DWORD> kind = attributes_of(h);
      if (kind && plain_folder(*kind)) {
        if (left.empty()) left = "it holds the folder " + e.name + ", which is left";
        CloseHandle(h);
        continue;
      }
      FILE_DISPOSITION_INFO gone{};
      gone.DeleteFile = TRUE;
      if ((!kind || !SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) &&
          first_failure.ok()) {
        first_failure = win32_error("remove " + name + "/" + e.name, GetLastError());
      }
      CloseHandle(h);
    }
    if (!left.empty()) return Status::error(context, left);
    if (!first_failure.ok()) return first_failure;
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(folder, FileDispositionInfo, &gone, sizeof gone)) {
      return win32_error(context, GetLastError());
    }
    return {};  // the folder goes when its handle closes, with the call
  }

  std::optional<std::uint64_t> free_space(const std::string& name) override {
    Place place;
    if (!find(name, "", place).ok()) return std::nullopt;
    // The folder itself where name is one, else the folder that holds (or would hold) name.
    const std::wstring& folder =
        hold_itself(name, place, kFolderAccess) ? place.path : place.folder;
    ULARGE_INTEGER free{}, total{}, all_free{};
    if (!GetDiskFreeSpaceExW((folder + L"\\").c_str(), &free, &total, &all_free)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(free.QuadPart);
  }

  // As sync_dir: nothing to force; true when the folder is there.
  bool sync_folder(const std::string& name) override {
    Place place;
    return find(name, "", place).ok() && hold_itself(name, place, kFolderAccess);
  }

  // The bytes read and written: no reparse point is followed (the link itself would be
  // opened, and is no regular file), and the copy is a new file (CREATE_NEW), as long as the
  // file was when it was opened.
  CopyMade copy_file(const std::string& from, const std::string& to) override {
    using Step = CopyMade::Step;
    CopyMade made;
    Place source, target;
    if (Status s = find(from, "open " + from, source); !s.ok()) {
      return {Copied::kFailed, Step::kOpen, std::move(s)};
    }
    if (Status s = find(to, "make " + to, target); !s.ok()) {
      return {Copied::kFailed, Step::kMake, std::move(s)};
    }
    HANDLE in = CreateFileW(source.path.c_str(), GENERIC_READ, kAnyShare, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
      copy_failed(made, Step::kOpen, "open " + from, GetLastError());
      return made;
    }
    source.held.hold(in);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(in, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      copy_failed(made, Step::kOpen, "open " + from,
                  "it is a symbolic link (a reparse point), which is never followed");
      return made;
    }
    const std::optional<std::uint64_t> length = length_of(in);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(in) != FILE_TYPE_DISK || !length) {
      copy_failed(made, Step::kOpen, "open " + from, "it is not a regular file");
      return made;
    }
    HANDLE out =
        CreateFileW(target.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      copy_failed(made, Step::kMake, "make " + to, GetLastError());
      return made;
    }
    const bool sparse = (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
    bool ok = copy_bytes(in, out, sparse, *length, CopyNames{from, to}, made);
    if (ok && !FlushFileBuffers(out))
      ok = copy_failed(made, Step::kSync, "sync " + to, GetLastError());
    if (!CloseHandle(out) && ok)
      ok = copy_failed(made, Step::kClose, "close " + to, GetLastError());
    if (!ok) {
      DeleteFileW(target.path.c_str());
      return made;
    }
    made.how = Copied::kWritten;
    return made;
  }

 private:
  // Finds where name is: each folder on its way opened itself, one part at a time, checked on
  // its handle to be a folder and no reparse point, and held for the call (see kHeldShare),
  // so that the name's path leads through the folders looked at here. Ok with place filled
  // in; on a failure the status of context says why (is_not_found() when a folder on the way
  // does not exist).
  Status find(const std::string& name, const std::string& context, Place& place) const {
    if (!plain_name(name)) return Status::error(context, kRefusedName);
    // Windows takes a backslash for '/' and a colon for a drive or a file's stream: a name
    // with either could lead where the parts above were never looked at.
    if (name.find_first_of("\\:") != std::string::npos) {
      return Status::error(context, "its name holds a \\ or a :, which is refused");
    }
    std::string walked = root_;
    std::string shown;
    std::size_t at = 0;
    for (std::size_t slash; (slash = name.find('/', at)) != std::string::npos; at = slash + 1) {
      const std::string part = name.substr(at, slash - at);
      walked += "/" + part;
      shown += (shown.empty() ? "" : "/") + part;
      DWORD error = 0;
      HANDLE h = hold_folder(wide(walked), kFolderAccess, error);
      if (h == INVALID_HANDLE_VALUE) {
        if (error == ERROR_DIRECTORY || error == ERROR_REPARSE_TAG_INVALID) {
          return Status::error(context, not_a_folder(shown, error));
        }
        return win32_error(context, error);
      }
      place.held.hold(h);
      place.inside = true;
    }
    place.folder = wide(walked);
    place.path = wide(root_ + "/" + name);
    return {};
  }

  // Holds the folder name itself, found at place, as find holds the folders on its way;
  // true when it is a folder and no reparse point. The directory itself (".") is not held.
  bool hold_itself(const std::string& name, Place& place, DWORD access) const {
    if (name == ".") {
      const DWORD a = GetFileAttributesW(place.path.c_str());
      return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    DWORD error = 0;
    HANDLE h = hold_folder(place.path, access, error);
    if (h == INVALID_HANDLE_VALUE) return false;
    place.held.hold(h);
    return true;
  }

  // The entries of the folder open as folder (with FILE_LIST_DIRECTORY), read through that
  // handle, sorted by name, without "." and ".."; nothing when they cannot be read.
  static std::optional<std::vector<FolderEntry>> entries_of(HANDLE folder) {
    std::vector<FolderEntry> entries;
    // 64 KiB at a time, aligned as the entries are.
    std::vector<std::uint64_t> buf(8192);
    for (bool first = true;; first = false) {
      if (!GetFileInformationByHandleEx(
              folder, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo, buf.data(),
              static_cast<DWORD>(buf.size() * sizeof buf[0]))) {
        if (GetLastError() == ERROR_NO_MORE_FILES) break;
        return std::nullopt;
      }
      const char* at = reinterpret_cast<const char*>(buf.data());
      for (;;) {
        const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
        const std::string entry =
            narrow(std::wstring(e->FileName, e->FileNameLength / sizeof(WCHAR)));
        if (!entry.empty() && entry != "." && entry != "..") {
          EntryKind kind = EntryKind::kFile;
          if ((e->FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
            kind = EntryKind::kOther;
          } else if ((e->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            kind = EntryKind::kFolder;
          }
          entries.push_back({entry, kind});
        }
        if (e->NextEntryOffset == 0) break;
        at += e->NextEntryOffset;
      }
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& x, const FolderEntry& y) { return x.name < y.name; });
    return entries;
  }

  // The file at path itself (a reparse point not followed), opened for no access at all,
  // which no sharing mode or lock of another handle refuses.
  static HANDLE open_itself(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, kAnyShare, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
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
