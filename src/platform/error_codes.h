#pragma once

namespace pn::platform {

// The system's error code of a failed call (errno on POSIX, GetLastError on Windows); 0 is success.
using ErrorCode = int;

// The codes that code above this layer tells apart, as this system numbers them. Code above the
// layer compares with these and never names a system's own constants.
// No such file or folder (ENOENT; on Windows ERROR_FILE_NOT_FOUND, which the layer also reports
// for ERROR_PATH_NOT_FOUND, a folder on the way that is missing).
extern const ErrorCode kNotFound;
extern const ErrorCode kAlreadyExists;  // the name is taken (EEXIST)
extern const ErrorCode kIsAFolder;      // a folder where a file was wanted (EISDIR)
extern const ErrorCode kNotAFolder;     // a file where a folder was wanted (ENOTDIR)
extern const ErrorCode kNameTooLong;    // a name or path longer than the system takes
extern const ErrorCode kAcrossDevices;  // a rename from one file system to another (EXDEV)
extern const ErrorCode kWouldBlock;     // held by another process; trying again may succeed
// The file system gives no lock on the file (ENOLCK, EOPNOTSUPP: some network shares; on Windows
// ERROR_NOT_SUPPORTED, LockFileEx's answer there).
extern const ErrorCode kNoLocks;

}  // namespace pn::platform
