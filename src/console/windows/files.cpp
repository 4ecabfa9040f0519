// Files on Windows: names are UTF-8 turned into UTF-16 for CreateFileW;
// files are open handles.

#include "console/system.hpp"
#include "console/windows/console.hpp"
#include "console/windows/errors.hpp"
#include "console/windows/identity.hpp"
#include "console/windows/unicode.hpp"

#include <algorithm>
#include <windows.h>

namespace zelbanik::console::system {

namespace {

constexpr DWORD largest_transfer = 1U << 30;

HANDLE handle_of(native_file file) { return reinterpret_cast<HANDLE>(file.value); }
native_file file_of(HANDLE handle) { return {reinterpret_cast<std::intptr_t>(handle)}; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool names_folder(const std::wstring& name)
{
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ends_in_separator(const std::string& name) { return !name.empty() && is_separator(name.back()); }

// Windows says only that a path was not found; POSIX tells apart a part of
// the path that is a file and no folder. The nearest part of the path that
// exists says which.
file_problem missing_path_problem(std::string path)
{
    const bool whole_path_too = ends_in_separator(path);
    while (ends_in_separator(path)) path.pop_back();
    if (!whole_path_too) {
        const auto cut = path.find_last_of("/\\");
        path.erase(cut == std::string::npos ? 0 : cut);
    }
    while (!path.empty()) {
        const DWORD attributes = ::GetFileAttributesW(windows::utf16_from_utf8(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? file_problem::not_found : file_problem::not_a_folder;
        while (!path.empty() && !is_separator(path.back())) path.pop_back();
        while (ends_in_separator(path)) path.pop_back();
    }
    return file_problem::not_found;
}

// Why CreateFileW failed for `name`. Windows refuses to open a folder as a
// file with "access denied".
file_error open_failure(const std::string& name, const std::wstring& wide)
{
    const DWORD code = ::GetLastError();
    if (names_folder(wide)) return {file_problem::is_directory, {}};
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return {missing_path_problem(name), {}};
    case ERROR_INVALID_NAME:
        if (ends_in_separator(name)) return {missing_path_problem(name), {}};
        break;
    default: break;
    }
    return windows::error_from_win32(code);
}

file_error fail_and_close(HANDLE handle)
{
    const file_error error = windows::last_error();
    ::CloseHandle(handle);
    return error;
}

bool identity_of(HANDLE handle, file_identity& identity)
{
    return windows::identity_of(handle, windows::current_identity_source(), identity);
}

}  // namespace

file_error open_input(const std::string& name, opened_input& opened)
{
    const std::wstring wide = windows::utf16_from_utf8(name);
    // The output may be opened for writing while the input is open: the
    // sharing lets it, so that the same file is found by its identity.
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return open_failure(name, wide);
    // Only files on a disk: no NUL, console, printer port or pipe.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return {file_problem::not_regular, {}};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return fail_and_close(handle);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        ::CloseHandle(handle);
        return {file_problem::is_directory, {}};
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size) || !identity_of(handle, opened.identity)) return fail_and_close(handle);
    opened.file = file_of(handle);
    opened.length = static_cast<std::uint64_t>(size.QuadPart);
    return {};
}

file_error open_output(const std::string& name, opened_output& opened)
{
    const std::wstring wide = windows::utf16_from_utf8(name);
    // Only a folder's name may end in a separator, and a folder is no output:
    // the user is told what the name before the separator really is.
    if (ends_in_separator(name)) {
        std::string before = name;
        while (before.size() > 1 && ends_in_separator(before)) before.pop_back();
        const DWORD attributes = ::GetFileAttributesW(windows::utf16_from_utf8(before).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return {file_problem::name_ends_in_slash, {}};
        return {(attributes & FILE_ATTRIBUTE_DIRECTORY) ? file_problem::is_directory : file_problem::file_before_slash,
                {}};
    }
    // OPEN_ALWAYS, not CREATE_ALWAYS: the input must be recognised before
    // anything is emptied. Devices such as NUL stay usable as outputs.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return open_failure(name, wide);
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_DISK) {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handle, &size) || !identity_of(handle, opened.identity)) return fail_and_close(handle);
        opened.kind = output_kind::regular;
        opened.empty = size.QuadPart == 0;
    } else if (type == FILE_TYPE_CHAR) {
        opened.kind = output_kind::device;
    } else {
        ::CloseHandle(handle);  // a pipe: no file to keep
        return {file_problem::not_regular, {}};
    }
    opened.file = file_of(handle);
    return {};
}

file_error empty_file(native_file file)
{
    const HANDLE handle = handle_of(file);
    const LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
        return windows::last_error();
    return {};
}

file_error read_file(native_file file, std::span<std::uint8_t> buffer, std::size_t& count)
{
    DWORD n = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), largest_transfer));
    if (!::ReadFile(handle_of(file), buffer.data(), size, &n, nullptr)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_HANDLE_EOF && code != ERROR_BROKEN_PIPE) return windows::error_from_win32(code);
        n = 0;
    }
    count = n;
    return {};
}

file_error write_file(native_file file, std::span<const char> data)
{
    return windows::write_all(handle_of(file), data);
}

file_error close_file(native_file file)
{
    if (!::CloseHandle(handle_of(file))) return windows::last_error();
    return {};
}

}  // namespace zelbanik::console::system

namespace zelbanik::console::windows {

file_error write_all(HANDLE handle, std::span<const char> data)
{
    while (!data.empty()) {
        DWORD n = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(data.size(), system::largest_transfer));
        const blocking_write may_block(handle);
        if (!::WriteFile(handle, data.data(), size, &n, nullptr)) {
            // Broken off by the console control handler: a device that
            // blocks must not hold up a request to stop.
            if (::GetLastError() == ERROR_OPERATION_ABORTED && stop_requested_while_watched())
                return {file_problem::given_up, {}};
            return last_error();
        }
        if (n == 0) return error_from_win32(ERROR_WRITE_FAULT);
        data = data.subspan(n);
    }
    return {};
}

}  // namespace zelbanik::console::windows
