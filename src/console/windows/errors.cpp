/*
 * Turns Win32 error codes into the file_error values that the rest of the console layer works
 * with. A failed call's code comes in through last_error, or through error_from_win32 when the
 * caller already holds it; problem_of then sorts it into one file_problem. Many codes share one
 * cause, so the number is kept only when no cause fits. Nothing is stored between calls.
 */
#include "console/windows/errors.hpp"

#include <windows.h>
#include <string>

namespace zelbanik::console::windows {

namespace {

// Codes that mingw-w64's headers lack.
constexpr DWORD virus_infected = 225;
// As constexpr values these can stand as case labels beside the header's macros, and the
// lower-case names cannot clash with a macro.
constexpr DWORD virus_deleted = 226;
constexpr DWORD cloud_file_provider_not_running = 362;
constexpr DWORD no_such_device = 433;
constexpr DWORD device_hardware_error = 483;
constexpr DWORD host_unreachable = 1232;
constexpr DWORD disk_quota_exceeded = 1295;
constexpr DWORD working_set_quota = 1453;

// What CreateFileW, ReadFile, WriteFile, GetFileInformationByHandle(Ex),
// SetEndOfFile and CloseHandle return for files on disks, network shares,
// removable media and cloud folders.
file_problem problem_of(DWORD code)
{
    // A value may appear under one label only: a code listed twice, even by two names, does not
    // compile.
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_REM_NOT_LIST:
    // A file being deleted still exists while a handle to it is open, but it can no longer be
    // opened, so it counts as gone.
    case ERROR_DELETE_PENDING: return file_problem::not_found;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return file_problem::invalid_name;
    case ERROR_DIRECTORY: return file_problem::not_a_folder;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_EA_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_FILE_ENCRYPTED:
    case ERROR_ACCESS_DISABLED_BY_POLICY: return file_problem::no_permission;
    case ERROR_PRIVILEGE_NOT_HELD: return file_problem::not_permitted;
    case ERROR_WRITE_PROTECT: return file_problem::read_only;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_DEV_TYPE:
    case no_such_device:
    case ERROR_DEVICE_NOT_CONNECTED: return file_problem::no_device;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return file_problem::disk_full;
    case disk_quota_exceeded: return file_problem::quota_exceeded;
    case ERROR_CANT_RESOLVE_FILENAME: return file_problem::too_many_links;
    case ERROR_FILENAME_EXCED_RANGE:
    // Despite its name, this is the system's code for a file name that is too long.
    case ERROR_BUFFER_OVERFLOW: return file_problem::name_too_long;
    // A drive without its medium, a failing or vanished device, a damaged
    // file system; wine reports EIO as ERROR_NOT_READY.
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_WRONG_DISK:
    // Drivers return this when a device does not answer in time, so it belongs here and not with
    // ERROR_TIMEOUT below.
    case ERROR_SEM_TIMEOUT:
    case device_hardware_error:
    case ERROR_UNRECOGNIZED_VOLUME:
    case ERROR_FILE_INVALID:
    case ERROR_MEDIA_CHANGED:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_IO_DEVICE:
    case ERROR_DISK_OPERATION_FAILED:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT: return file_problem::input_output;
    case ERROR_FILE_TOO_LARGE: return file_problem::too_large;
    case ERROR_ARITHMETIC_OVERFLOW: return file_problem::value_overflow;
    case ERROR_TOO_MANY_OPEN_FILES: return file_problem::too_many_open;
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_NO_SYSTEM_RESOURCES: return file_problem::system_too_many_open;
    // A mapped section of the file keeps it from being emptied.
    case ERROR_SHARING_VIOLATION:
    // Comes from a read or write that meets a byte range locked through another handle, so it can
    // follow a successful open.
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return file_problem::open_in_other_program;
    case ERROR_NETWORK_BUSY:
    case ERROR_DRIVE_LOCKED:
    case ERROR_PATH_BUSY:
    case ERROR_BUSY: return file_problem::busy;
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_ACCESS:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return file_problem::invalid_operation;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case working_set_quota:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA: return file_problem::no_memory;
    case ERROR_NOACCESS:
    case ERROR_INVALID_USER_BUFFER: return file_problem::bad_address;
    // This is how a write broken off by CancelSynchronousIo fails. The table never yields
    // given_up, so a stop during a conversion has to be told apart before the code comes here.
    case ERROR_OPERATION_ABORTED: return file_problem::interrupted;
    case ERROR_INVALID_HANDLE: return file_problem::bad_handle;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return file_problem::already_exists;
    case ERROR_NOT_SUPPORTED: return file_problem::not_supported;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    // ERROR_NO_DATA above means that the pipe is being closed, not that a read found nothing.
    case ERROR_PIPE_NOT_CONNECTED: return file_problem::broken_pipe;
    // A share, a server or a cloud folder that went away.
    case ERROR_BAD_NET_RESP:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED:
    case ERROR_VC_DISCONNECTED:
    case cloud_file_provider_not_running:
    case ERROR_NO_NETWORK:
    case ERROR_NETWORK_UNREACHABLE:
    case host_unreachable:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_TIMEOUT:
    case ERROR_NOT_CONNECTED:
    case ERROR_FILE_OFFLINE: return file_problem::stale_handle;
    case virus_infected:
    case virus_deleted: return file_problem::virus_found;
    // Code 0 lands here as well, so a call made without a failure still gives a system_error and
    // not an empty result.
    default: return file_problem::system_error;
    }
}

}  // namespace

// Every cause is told in the program's words; Windows' own text would be in
// the language of the system, not of the program.
file_error error_from_win32(std::uint32_t error_code)
{
    const file_problem kind = problem_of(error_code);
    // A known cause needs no detail: 225 gives virus_found with empty text, while the unlisted
    // 6000 gives system_error with "6000".
    if (kind != file_problem::system_error) return {kind, {}};
    return {kind, std::to_string(error_code)};
}

// Call it straight after the failure, on the same thread: the code is kept per thread, and a later
// call such as CloseHandle may replace it.
file_error last_error() { return error_from_win32(::GetLastError()); }

}  // namespace zelbanik::console::windows
