#include "console/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelbanik::console {

file_error error_from_errno(int error_number)
{
    switch (error_number) {
    case ENOENT:
    case ENOTDIR: return {file_problem::not_found, error_number};
    case EACCES:
    case EPERM:
    case EROFS: return {file_problem::no_permission, error_number};
    case EISDIR: return {file_problem::is_directory, error_number};
    case ENOSPC:
    case EDQUOT: return {file_problem::disk_full, error_number};
    case ENXIO:
    case ENODEV: return {file_problem::not_regular, error_number};
    default: return {file_problem::other, error_number};
    }
}

namespace {

void close_quietly(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

input_file::~input_file() { close(); }

file_error input_file::open(const std::string& name)
{
    close();
    error_ = {};
    // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below.
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return error_from_errno(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int e = errno;
        close();
        return error_from_errno(e);
    }
    if (!S_ISREG(st.st_mode)) {
        close();
        return {S_ISDIR(st.st_mode) ? file_problem::is_directory : file_problem::not_regular, 0};
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    length_ = static_cast<std::uint64_t>(st.st_size);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(block_size);
    return {};
}

std::span<const std::uint8_t> input_file::read_block()
{
    if (fd_ < 0 || error_) return {};
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get(), block_size);
        if (n >= 0) return {buffer_.get(), static_cast<std::size_t>(n)};
        if (errno != EINTR) {
            error_ = error_from_errno(errno);
            return {};
        }
    }
}

void input_file::close() { close_quietly(fd_); }

output_file::~output_file() { close_quietly(fd_); }

file_error output_file::create(const std::string& name, const input_file& input)
{
    close_quietly(fd_);
    error_ = {};
    used_ = 0;
    // Opened without O_TRUNC: the input must be recognised before anything
    // is emptied. Devices such as /dev/null stay usable as outputs.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd_ < 0) return error_from_errno(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int e = errno;
        close_quietly(fd_);
        return error_from_errno(e);
    }
    if (st.st_dev == input.device() && st.st_ino == input.inode()) {
        close_quietly(fd_);
        return {file_problem::same_as_input, 0};
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        close_quietly(fd_);
        return {file_problem::not_regular, 0};
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) {
        const int e = errno;
        close_quietly(fd_);
        return error_from_errno(e);
    }
    if (!buffer_) buffer_ = std::make_unique<char[]>(buffer_size);
    return {};
}

char* output_file::reserve(std::size_t bytes)
{
    if (buffer_size - used_ < bytes) flush();
    return buffer_.get() + used_;
}

void output_file::flush()
{
    const char* p = buffer_.get();
    std::size_t left = used_;
    used_ = 0;
    while (left > 0 && !error_) {
        const ssize_t n = ::write(fd_, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error_ = error_from_errno(errno);
        } else if (n == 0) {
            error_ = error_from_errno(EIO);
        }
    }
}

file_error output_file::close()
{
    if (fd_ < 0) return error_;
    if (!error_) flush();
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0 && !error_ && errno != EINTR) error_ = error_from_errno(errno);
    return error_;
}

}  // namespace zelbanik::console
