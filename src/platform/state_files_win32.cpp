#include <cstdlib>

#include "platform/paths.h"
#include "platform/state_files.h"
#include "platform/win32.h"

namespace pn::platform {
namespace {

ErrorCode LastError() {
  return win32::LastFileError();
}

HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return ::CreateFileW(win32::SystemPath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// Writes all of bytes at offset (at the file's position when positioned is false).
ErrorCode WriteAll(HANDLE file, const std::string& bytes, std::uint64_t offset, bool positioned) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    OVERLAPPED position{};
    const std::uint64_t at = offset + done;
    position.Offset = static_cast<DWORD>(at & 0xffffffffu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written,
                     positioned ? &position : nullptr)) {
      return LastError();
    }
    done += written;
  }
  return 0;
}

class Win32Lock final : public FileLock {
 public:
  explicit Win32Lock(HANDLE file) : file_(file) {}
  // Closing the handle drops the lock; so does the system when the process dies.
  ~Win32Lock() override { ::CloseHandle(file_); }
  Win32Lock(const Win32Lock&) = delete;
  Win32Lock& operator=(const Win32Lock&) = delete;

 private:
  HANDLE file_;
};

class Win32LockedFile final : public LockedFile {
 public:
  explicit Win32LockedFile(HANDLE file) : file_(file) {}
  // Closing the handle lets others write the file again; so does the system when the process
  // dies.
  ~Win32LockedFile() override { ::CloseHandle(file_); }
  Win32LockedFile(const Win32LockedFile&) = delete;
  Win32LockedFile& operator=(const Win32LockedFile&) = delete;

  ErrorCode Read(std::string& bytes) override {
    bytes.clear();
    char buffer[65536];
    std::uint64_t offset = 0;
    while (true) {
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(offset & 0xffffffffu);
      position.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD got = 0;
      if (!::ReadFile(file_, buffer, sizeof buffer, &got, &position)) {
        const DWORD failure = ::GetLastError();
        return failure == ERROR_HANDLE_EOF ? 0 : static_cast<ErrorCode>(failure);
      }
      if (got == 0) {
        return 0;
      }
      bytes.append(buffer, got);
      offset += got;
    }
  }

  ErrorCode WriteAt(std::uint64_t offset, const std::string& bytes) override {
    const ErrorCode failure = WriteAll(file_, bytes, offset, true);
    if (failure != 0) {
      return failure;
    }
    return ::FlushFileBuffers(file_) ? 0 : LastError();
  }

  ErrorCode Resize(std::uint64_t size) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(file_, FileEndOfFileInfo, &end, sizeof end)) {
      return LastError();
    }
    return ::FlushFileBuffers(file_) ? 0 : LastError();
  }

 private:
  HANDLE file_;
};

class Win32StateFiles final : public StateFiles {
 public:
  ErrorCode MakeFolder() override { return MakeStateFolder(); }

  ErrorCode WriteFile(const std::string& path, const std::string& bytes) override {
    const HANDLE file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
      return LastError();
    }
    ErrorCode failure = WriteAll(file, bytes, 0, false);
    if (!::CloseHandle(file) && failure == 0) {
      failure = LastError();
    }
    return failure;
  }

  ErrorCode SyncFile(const std::string& path) override {
    // FlushFileBuffers needs a handle that may write.
    const HANDLE file = Open(path, GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
      return LastError();
    }
    const ErrorCode failure = ::FlushFileBuffers(file) ? 0 : LastError();
    ::CloseHandle(file);
    return failure;
  }

  ErrorCode ReplaceFile(const std::string& from, const std::string& to) override {
    // Our own record: replacing it is the point. MOVEFILE_WRITE_THROUGH waits only for a move
    // made as a copy and a delete; SyncFolder puts the state folder's new entry on disk.
    return ::MoveFileExW(win32::SystemPath(from).c_str(), win32::SystemPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
  }

  ErrorCode SyncFolder(const std::string& folder) override {
    return win32::FlushFolderEntries(folder);
  }

  ErrorCode Patch(const std::string& path, std::uint64_t offset,
                  const std::string& bytes) override {
    const HANDLE file = Open(path, GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
      return LastError();
    }
    ErrorCode failure = WriteAll(file, bytes, offset, true);
    if (failure == 0 && !::FlushFileBuffers(file)) {
      failure = LastError();
    }
    ::CloseHandle(file);
    return failure;
  }

  ErrorCode ReadFile(const std::string& path, std::string& bytes) const override {
    const HANDLE file = Open(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
      return LastError();
    }
    bytes.clear();
    char buffer[65536];
    ErrorCode failure = 0;
    while (true) {
      DWORD got = 0;
      if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
        failure = LastError();
        break;
      }
      if (got == 0) {
        break;
      }
      bytes.append(buffer, got);
    }
    ::CloseHandle(file);
    return failure;
  }

  ErrorCode RemoveFile(const std::string& path) override {
    return ::DeleteFileW(win32::SystemPath(path).c_str()) ? 0 : LastError();
  }

  ErrorCode ListFiles(const std::string& folder,
                      std::vector<std::pair<std::string, std::int64_t>>& files) const override {
    std::wstring pattern = win32::SystemPath(folder);
    if (!pattern.empty() && pattern.back() != L'\\') {
      pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD failure = ::GetLastError();
      return failure == ERROR_FILE_NOT_FOUND ? 0 : static_cast<ErrorCode>(failure);
    }
    do {
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          0) {
        const std::int64_t ticks = win32::FileTimeTicks(found.ftLastWriteTime);
        files.emplace_back(win32::Narrow(found.cFileName),
                           (ticks - win32::kUnixEpochTicks) / 10000000);
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return 0;
  }

  std::unique_ptr<FileLock> TryLock(const std::string& path, ErrorCode& failure) override {
    const HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
      failure = LastError();
      return nullptr;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
      const DWORD refusal = ::GetLastError();
      ::CloseHandle(file);
      // Another process holds it: the same answer whichever way the system puts it. A network
      // file system without byte-range locks refuses the call itself.
      failure = refusal == ERROR_LOCK_VIOLATION || refusal == ERROR_IO_PENDING ? kWouldBlock
                : refusal == ERROR_NOT_SUPPORTED || refusal == ERROR_INVALID_FUNCTION
                    ? kNoLocks
                    : static_cast<ErrorCode>(refusal);
      return nullptr;
    }
    failure = 0;
    return std::make_unique<Win32Lock>(file);
  }

  std::unique_ptr<LockedFile> OpenLocked(const std::string& path, bool create,
                                         ErrorCode& failure) override {
    // The lock is the share mode: while this handle is open, no one else may open the file to
    // write it, while anyone may read it, and it may be removed.
    const HANDLE file = ::CreateFileW(
        win32::SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD refusal = ::GetLastError();
      failure = refusal == ERROR_SHARING_VIOLATION ? kWouldBlock : LastError();
      return nullptr;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
      ::CloseHandle(file);
      failure = ERROR_BAD_FILE_TYPE;
      return nullptr;
    }
    failure = 0;
    return std::make_unique<Win32LockedFile>(file);
  }

  ErrorCode TestLock(const std::string& path) override {
    // Opening it to write is what a holder refuses; the open is let go at once.
    const HANDLE writer =
        ::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (writer == INVALID_HANDLE_VALUE) {
      return ::GetLastError() == ERROR_SHARING_VIOLATION ? kWouldBlock : 0;
    }
    ::CloseHandle(writer);
    return 0;
  }
};

StateFiles* installed = nullptr;

}  // namespace

ErrorCode IdentifyFolder(const std::string& folder, FolderIdentity& identity) {
  const HANDLE handle = ::CreateFileW(win32::SystemPath(folder.empty() ? "." : folder).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return LastError();
  }
  // The final path resolves links and junctions, and names the folder the same way however the
  // caller wrote it.
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = 0;
  while (true) {
    length = ::GetFinalPathNameByHandleW(handle, resolved.data(),
                                         static_cast<DWORD>(resolved.size()), 0);
    // Too small a buffer gets the size it needs instead of the path.
    if (length < resolved.size()) {
      break;
    }
    if (length > 65536) {
      length = 0;
      break;
    }
    resolved.assign(length + 1, L'\0');
  }
  if (length == 0) {
    // Wine answers ERROR_MORE_DATA for every path past MAX_PATH, whatever the buffer: the
    // folder's full path then stands for it, with "." and ".." resolved but not links.
    resolved = win32::Widen(WithoutTrailingSeparator(AbsolutePath(folder.empty() ? "." : folder)));
    length = static_cast<DWORD>(resolved.size());
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) {
    const ErrorCode failure = LastError();
    ::CloseHandle(handle);
    return failure;
  }
  resolved.resize(length);
  // "\\?\C:\Pics" is "C:\Pics"; "\\?\UNC\server\share" is "\\server\share".
  if (resolved.starts_with(L"\\\\?\\UNC\\")) {
    resolved = L"\\" + resolved.substr(7);
  } else if (resolved.starts_with(L"\\\\?\\")) {
    resolved = resolved.substr(4);
  }
  identity.resolvedPath = win32::Narrow(resolved);
  // The final path names each part as the folder lists it.
  identity.listedPath = identity.resolvedPath;
  identity.device = information.dwVolumeSerialNumber;
  identity.inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  const std::int64_t created = win32::FileTimeTicks(information.ftCreationTime);
  identity.birth = created > 0 ? (created - win32::kUnixEpochTicks) * 100 : 0;
  // FAT and exFAT give file indexes that do not survive a remount (or a rename). Only the file
  // system's name is asked for: the label and serial number would need the raw volume.
  wchar_t system[MAX_PATH + 1] = {};
  identity.unstableInodes =
      ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr, system,
                                      MAX_PATH + 1) &&
      (std::wstring_view(system).starts_with(L"FAT") || std::wstring_view(system) == L"exFAT");
  ::CloseHandle(handle);
  return 0;
}

namespace {

// The machine's start in seconds since 1970: the clock now less the time since the start.
std::int64_t BootSeconds() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return (win32::FileTimeTicks(now) - win32::kUnixEpochTicks) / 10000000 -
         static_cast<std::int64_t>(::GetTickCount64() / 1000);
}

// Setting the clock, or its drift, moves the start so reckoned: starts this close are one.
constexpr std::int64_t kSameBootSeconds = 300;

}  // namespace

RecordOwner ThisProcess() {
  // Reckoned once: the two clocks tick apart, so the start reckoned again a moment later may be
  // a second off, and a pass would take the record it wrote for another process's.
  static const RecordOwner self = [] {
    RecordOwner owner;
    wchar_t host[MAX_COMPUTERNAME_LENGTH + 256] = {};
    DWORD length = sizeof host / sizeof host[0];
    if (::GetComputerNameExW(ComputerNameDnsHostname, host, &length)) {
      owner.host = win32::Narrow(std::wstring_view(host, length));
    }
    owner.boot = std::to_string(BootSeconds());
    owner.process = ::GetCurrentProcessId();
    return owner;
  }();
  return self;
}

OwnerState LookAtOwner(const RecordOwner& owner) {
  const RecordOwner self = ThisProcess();
  if (owner.host != self.host) {
    return OwnerState::OtherHost;
  }
  char* end = nullptr;
  const long long boot = std::strtoll(owner.boot.c_str(), &end, 10);
  if (owner.boot.empty() || *end != '\0' || std::llabs(boot - BootSeconds()) > kSameBootSeconds ||
      owner.process == 0 || owner.process > MAXDWORD) {
    return OwnerState::Gone;
  }
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(owner.process));
  if (process == nullptr) {
    // Another user's process may not be opened: it lives all the same.
    return ::GetLastError() == ERROR_ACCESS_DENIED ? OwnerState::Running : OwnerState::Gone;
  }
  // An ended process whose handle someone still holds opens too, already signalled.
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running ? OwnerState::Running : OwnerState::Gone;
}

StateFiles& NativeStateFiles() {
  static Win32StateFiles native;
  return native;
}

StateFiles& JournalFiles() {
  return installed != nullptr ? *installed : NativeStateFiles();
}

void InstallJournalFiles(StateFiles* files) {
  installed = files;
}

}  // namespace pn::platform
