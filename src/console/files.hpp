#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zelbanik::console {

// Why a file operation failed, in the terms the user is told.
enum class file_problem {
    none,
    not_found,
    no_permission,
    is_directory,
    not_regular,
    same_as_input,
    disk_full,
    other  // see system_error for the system's own text
};

struct file_error {
    file_problem problem = file_problem::none;
    int system_error = 0;  // errno, for file_problem::other
    explicit operator bool() const { return problem != file_problem::none; }
};

file_error error_from_errno(int error_number);

// An input file read in large blocks. Only regular files are accepted.
class input_file {
public:
    static constexpr std::size_t block_size = 64 * 1024;

    input_file() = default;
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;
    ~input_file();

    file_error open(const std::string& name);
    std::uint64_t length() const { return length_; }

    // The next block of the file; empty at its end or after a read error,
    // which error() then tells.
    std::span<const std::uint8_t> read_block();
    file_error error() const { return error_; }

    void close();

    // Device and inode, to recognise the same file under another name.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }

private:
    int fd_ = -1;
    std::uint64_t length_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    file_error error_{};
    std::unique_ptr<std::uint8_t[]> buffer_;
};

// An output file written through a large buffer. Writing stops at the first
// error, which stays until close.
class output_file {
public:
    static constexpr std::size_t buffer_size = 1024 * 1024;

    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Creates the file, or empties it if it exists; refuses the file `input`
    // is reading, under whatever name.
    file_error create(const std::string& name, const input_file& input);

    // Room for at least `bytes` bytes (at most buffer_size), flushing
    // first if needed; fill it and pass the end to commit.
    char* reserve(std::size_t bytes);
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Writes what is buffered and closes the file: the first error of any
    // write or of the close.
    file_error close();
    file_error error() const { return error_; }

private:
    void flush();

    int fd_ = -1;
    std::size_t used_ = 0;
    file_error error_{};
    std::unique_ptr<char[]> buffer_;
};

}  // namespace zelbanik::console
