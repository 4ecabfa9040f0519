// Files on POSIX systems: open, read, write, empty and close by descriptor.

#include "console/posix/errors.hpp"
#include "console/posix/interruptions.hpp"
#include "console/system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelbanik::console::system {

namespace {

int fd_of(native_file file) { return static_cast<int>(file.value); }
native_file file_of(int fd) { return {static_cast<std::intptr_t>(fd)}; }

file_identity identity_of(const struct stat& st)
{
    const std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return {static_cast<std::uint64_t>(st.st_dev), 0, static_cast<std::uint64_t>(st.st_ino),
            file_stamp{static_cast<std::uint64_t>(st.st_size), modified}};
}

file_error fail_and_close(int fd, int error_number)
{
    ::close(fd);
    return posix::error_from_errno(error_number);
}

void clear_non_blocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// ENXIO from open means no device behind a device file, but also a Unix
// socket, or a FIFO without a reader opened for writing without waiting:
// the name tells which.
file_error open_failure(const std::string& name, int error_number, bool only_regular)
{
    struct stat st {};
    if (error_number == ENXIO && ::stat(name.c_str(), &st) == 0) {
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return {file_problem::not_regular, {}};
        if (only_regular && S_ISDIR(st.st_mode)) return {file_problem::is_directory, {}};
        if (only_regular && !S_ISREG(st.st_mode)) return {file_problem::not_regular, {}};
    }
    return posix::error_from_errno(error_number);
}

}  // namespace

file_error open_input(const std::string& name, opened_input& opened)
{
    // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return open_failure(name, errno, true);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_and_close(fd, errno);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {S_ISDIR(st.st_mode) ? file_problem::is_directory : file_problem::not_regular, {}};
    }
    clear_non_blocking(fd);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    opened.file = file_of(fd);
    opened.length = static_cast<std::uint64_t>(st.st_size);
    opened.identity = identity_of(st);
    return {};
}

file_error open_output(const std::string& name, opened_output& opened)
{
    // Only a folder's name may end in a slash, and a folder is no output:
    // the user is told what the name before the slash really is.
    if (!name.empty() && name.back() == '/') {
        std::string before_slash = name;
        while (before_slash.size() > 1 && before_slash.back() == '/') before_slash.pop_back();
        struct stat st {};
        if (::stat(before_slash.c_str(), &st) != 0)
            return errno == ENOENT ? file_error{file_problem::name_ends_in_slash, {}} : posix::error_from_errno(errno);
        return {S_ISDIR(st.st_mode) ? file_problem::is_directory : file_problem::file_before_slash, {}};
    }
    // Opened without O_TRUNC: the input must be recognised before anything
    // is emptied. Devices such as /dev/null stay usable as outputs.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return open_failure(name, errno, false);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_and_close(fd, errno);
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        ::close(fd);
        return {file_problem::not_regular, {}};
    }
    clear_non_blocking(fd);
    opened.file = file_of(fd);
    opened.identity = identity_of(st);
    opened.kind = S_ISREG(st.st_mode) ? output_kind::regular : output_kind::device;
    opened.empty = st.st_size == 0;
    return {};
}

file_error empty_file(native_file file)
{
    if (::ftruncate(fd_of(file), 0) != 0) return posix::error_from_errno(errno);
    return {};
}

file_error read_file(native_file file, std::span<std::uint8_t> buffer, std::size_t& count)
{
    for (;;) {
        const ssize_t n = ::read(fd_of(file), buffer.data(), buffer.size());
        if (n >= 0) {
            count = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return posix::error_from_errno(errno);
        if (posix::stop_requested_while_watched()) return {file_problem::given_up, {}};
    }
}

file_error write_file(native_file file, std::span<const char> data)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_of(file), p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
        } else if (n == 0) {
            return posix::error_from_errno(EIO);
        } else if (errno != EINTR) {
            return posix::error_from_errno(errno);
        }
        // Broken off by a signal (a short count or EINTR): a device that
        // blocks must not hold up a request to stop.
        if (left > 0 && posix::stop_requested_while_watched()) return {file_problem::given_up, {}};
    }
    return {};
}

file_error close_file(native_file file)
{
    // After EINTR the descriptor is gone on Linux; nothing more can be told.
    if (::close(fd_of(file)) != 0 && errno != EINTR) return posix::error_from_errno(errno);
    return {};
}

}  // namespace zelbanik::console::system
