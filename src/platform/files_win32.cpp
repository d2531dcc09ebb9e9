#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win32.h"

namespace pn::platform {
namespace {

// Every sharing mode, so that our look at a file never stops another program from reading,
// writing, renaming or removing it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

ErrorCode LastError() {
  return win32::LastFileError();
}

DWORD AttributesOf(const std::string& path) {
  return ::GetFileAttributesW(win32::SystemPath(path).c_str());
}

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (Valid()) {
      ::CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32ReadableFile final : public ReadableFile {
 public:
  Win32ReadableFile(HANDLE handle, EntryKind kind, std::int64_t size,
                    std::optional<LocalDateTime> lastWrite)
      : handle_(handle), kind_(kind), size_(size), lastWrite_(lastWrite) {}

  EntryKind Kind() const override { return kind_; }
  std::int64_t Size() const override { return size_; }
  std::optional<LocalDateTime> LastWrite() const override { return lastWrite_; }

  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size,
                      ErrorCode& error) override {
    if (kind_ != EntryKind::RegularFile) {
      error = ERROR_INVALID_HANDLE;
      return -1;
    }
    if (offset < 0) {
      error = ERROR_NEGATIVE_SEEK;
      return -1;
    }
    std::size_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (done < size) {
      // The offset goes with each read, so no file position is shared between reads.
      const auto at = static_cast<std::uint64_t>(offset) + done;
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(at & 0xffffffffu);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(handle_.Get(), bytes + done, chunk, &got, &position)) {
        const DWORD failure = ::GetLastError();
        if (failure == ERROR_HANDLE_EOF) {
          break;
        }
        error = static_cast<ErrorCode>(failure);
        return -1;
      }
      if (got == 0) {
        break;
      }
      done += got;
    }
    return static_cast<std::int64_t>(done);
  }

 private:
  Handle handle_;
  EntryKind kind_;
  std::int64_t size_;
  std::optional<LocalDateTime> lastWrite_;
};

// Lists folder with GetFileInformationByHandleEx, whose entries carry the file index that
// GetFileInformationByHandle gives for the file. False, with entries unchanged, when the folder
// or its file system does not answer that way.
bool ListWithFileIndexes(const std::string& folder, std::vector<FolderEntry>& entries) {
  const Handle handle(::CreateFileW(win32::SystemPath(folder.empty() ? "." : folder).c_str(),
                                    FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.Valid()) {
    return false;
  }
  // Entries are aligned to 8 bytes inside the buffer.
  std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
  std::vector<FolderEntry> listed;
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  while (true) {
    if (!::GetFileInformationByHandleEx(handle.Get(), request, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof buffer[0]))) {
      if (::GetLastError() == ERROR_NO_MORE_FILES) {
        break;
      }
      return false;
    }
    request = FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    while (true) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      listed.push_back(
          {win32::Narrow(std::wstring_view(entry->FileName, entry->FileNameLength / sizeof(WCHAR))),
           (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
           static_cast<std::uint64_t>(entry->FileId.QuadPart),
           (entry->FileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0});
      if (entry->NextEntryOffset == 0) {
        break;
      }
      bytes += entry->NextEntryOffset;
    }
  }
  entries.insert(entries.end(), std::make_move_iterator(listed.begin()),
                 std::make_move_iterator(listed.end()));
  return true;
}

}  // namespace

namespace win32 {

ErrorCode FlushFolderEntries(const std::string& folder) {
  const Handle handle(::CreateFileW(SystemPath(folder.empty() ? "." : folder).c_str(),
                                    GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.Valid()) {
    const ErrorCode failure = LastFileError();
    return failure == kNotFound ? failure : 0;
  }
  if (::FlushFileBuffers(handle.Get())) {
    return 0;
  }
  const DWORD failure = ::GetLastError();
  return failure == ERROR_ACCESS_DENIED || failure == ERROR_INVALID_FUNCTION ||
                 failure == ERROR_INVALID_PARAMETER || failure == ERROR_NOT_SUPPORTED
             ? 0
             : static_cast<ErrorCode>(failure);
}

}  // namespace win32

namespace {

class Win32FileSystem final : public FileSystem {
 public:
  bool FileExists(const std::string& path) const override {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool FolderExists(const std::string& path) const override {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool EntryExists(const std::string& path) const override {
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
  }

  ErrorCode ListFolder(const std::string& folder,
                       std::vector<FolderEntry>& entries) const override {
    // The folder's own listing gives each file's index with its name, so a pass knows its files
    // without opening each one; where the file system cannot list that way, a plain search.
    if (ListWithFileIndexes(folder, entries)) {
      return 0;
    }
    std::wstring pattern = win32::SystemPath(folder.empty() ? "." : folder);
    if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
      pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      const ErrorCode failure = LastError();
      // A drive's root has no "." or "..": when it is empty, nothing matches at all.
      if (failure == kNotFound && FolderExists(folder.empty() ? "." : folder)) {
        return 0;
      }
      return failure;
    }
    std::vector<FolderEntry> listed;
    do {
      listed.push_back({win32::Narrow(found.cFileName),
                        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, 0,
                        (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0});
    } while (::FindNextFileW(search, &found));
    const DWORD failure = ::GetLastError();
    ::FindClose(search);
    if (failure != ERROR_NO_MORE_FILES) {
      return static_cast<ErrorCode>(failure);
    }
    entries.insert(entries.end(), std::make_move_iterator(listed.begin()),
                   std::make_move_iterator(listed.end()));
    return 0;
  }

  std::optional<LocalDateTime> LastWriteTime(const std::string& path) const override {
    // One query per file: the attributes call gives the time without opening the file.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(win32::SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
      return std::nullopt;
    }
    return win32::LocalTimeOfFileTime(data.ftLastWriteTime);
  }

  ErrorCode OpenForReading(const std::string& path,
                           std::unique_ptr<ReadableFile>& file) const override {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so it can say what it is.
    const HANDLE handle =
        ::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return LastError();
    }
    // CON, NUL, COM1 and pipes open like files wherever their names are used.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      file = std::make_unique<Win32ReadableFile>(handle, EntryKind::Other, 0, std::nullopt);
      return 0;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) {
      const ErrorCode failure = LastError();
      ::CloseHandle(handle);
      return failure;
    }
    const EntryKind kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                               ? EntryKind::Folder
                               : EntryKind::RegularFile;
    const auto size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    file = std::make_unique<Win32ReadableFile>(
        handle, kind, kind == EntryKind::Folder ? 0 : size,
        win32::LocalTimeOfFileTime(information.ftLastWriteTime));
    return 0;
  }

  ErrorCode RenameNoReplace(const std::string& from, const std::string& to) override {
    // Without MOVEFILE_REPLACE_EXISTING the system refuses a taken name itself, with no gap
    // between a test and the rename. MOVEFILE_WRITE_THROUGH waits only for a move the system
    // makes as a copy and a delete, which a rename in one folder never is: FlushFolder puts the
    // pass's renames on disk.
    // Said here, as a dry run says it: the system's own answer to a name past 255 units varies
    // (Wine says the file is not there).
    if (NameTooLong(FileNamePart(to))) {
      return kNameTooLong;
    }
    if (::MoveFileExW(win32::SystemPath(from).c_str(), win32::SystemPath(to).c_str(),
                      MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    const ErrorCode failure = LastError();
    return failure == ERROR_FILE_EXISTS ? kAlreadyExists : failure;
  }

  ErrorCode RenameRefusal(const std::string& folder) const override {
    // Whether the user may change the folder is the ACL's to say, at the rename itself; what
    // can be told beforehand is whether the folder is there at all.
    const DWORD attributes = AttributesOf(folder.empty() ? "." : folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return LastError();
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : kNotAFolder;
  }

  ErrorCode FlushFolder(const std::string& folder) override {
    return win32::FlushFolderEntries(folder);
  }

  ErrorCode DeleteFile(const std::string& path) override {
    return ::DeleteFileW(win32::SystemPath(path).c_str()) ? 0 : LastError();
  }

  std::optional<FileIdentity> Identity(const std::string& path) const override {
    // Neither reading nor writing is asked, so even a file another program holds opens here; a
    // link is looked at itself.
    const Handle handle(
        ::CreateFileW(win32::SystemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle.Valid() || !::GetFileInformationByHandle(handle.Get(), &information)) {
      return std::nullopt;
    }
    const std::int64_t ticks = win32::FileTimeTicks(information.ftLastWriteTime);
    return FileIdentity{
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
        static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                  information.nFileSizeLow),
        (ticks - win32::kUnixEpochTicks) * 100};
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static Win32FileSystem native;
  return native;
}

std::string OwnProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    // A name that fills the buffer was cut short (ERROR_INSUFFICIENT_BUFFER): try a larger one.
    if (length < buffer.size()) {
      buffer.resize(length);
      return win32::Narrow(buffer);
    }
    if (buffer.size() >= 32768) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace pn::platform
