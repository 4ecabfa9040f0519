#include "console/windows/errors.hpp"

#include "console/windows/unicode.hpp"

#include <windows.h>

namespace zelbanik::console::windows {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD disk_quota_exceeded = 1295;

file_problem problem_of(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME: return file_problem::not_found;
    case ERROR_DIRECTORY: return file_problem::not_a_folder;
    case ERROR_ACCESS_DENIED: return file_problem::no_permission;
    case ERROR_PRIVILEGE_NOT_HELD: return file_problem::not_permitted;
    case ERROR_WRITE_PROTECT: return file_problem::read_only;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT: return file_problem::no_device;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return file_problem::disk_full;
    case disk_quota_exceeded: return file_problem::quota_exceeded;
    case ERROR_CANT_RESOLVE_FILENAME: return file_problem::too_many_links;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return file_problem::name_too_long;
    // A drive without its medium, and what wine reports for EIO.
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_SECTOR_NOT_FOUND: return file_problem::input_output;
    case ERROR_FILE_TOO_LARGE: return file_problem::too_large;
    case ERROR_ARITHMETIC_OVERFLOW: return file_problem::value_overflow;
    case ERROR_TOO_MANY_OPEN_FILES: return file_problem::too_many_open;
    case ERROR_NO_SYSTEM_RESOURCES: return file_problem::system_too_many_open;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_PATH_BUSY: return file_problem::busy;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION: return file_problem::invalid_operation;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return file_problem::no_memory;
    case ERROR_NOACCESS: return file_problem::bad_address;
    case ERROR_OPERATION_ABORTED: return file_problem::interrupted;
    case ERROR_INVALID_HANDLE: return file_problem::bad_handle;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return file_problem::already_exists;
    case ERROR_NOT_SUPPORTED: return file_problem::not_supported;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return file_problem::broken_pipe;
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED: return file_problem::stale_handle;
    default: return file_problem::other;
    }
}

// Windows' own text for the error, in the user's language, without the
// full stop and line end it comes with.
std::string system_text(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return {};
    std::wstring_view view(text, length);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' ' ||
                             view.back() == L'.'))
        view.remove_suffix(1);
    std::string narrow = utf8_from_utf16(view);
    ::LocalFree(text);
    return narrow;
}

}  // namespace

file_error error_from_win32(std::uint32_t error_code)
{
    const file_problem kind = problem_of(error_code);
    if (kind != file_problem::other) return {kind, {}};
    return {kind, system_text(error_code)};
}

file_error last_error() { return error_from_win32(::GetLastError()); }

}  // namespace zelbanik::console::windows
