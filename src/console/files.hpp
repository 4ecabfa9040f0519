#pragma once

#include "console/file_error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zelbanik::console {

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
    // which error() then tells. Reading ends at the length the file had
    // when it was opened, which the progress is measured against; a file
    // that had none (as files of /proc show) is read to its end.
    std::span<const std::uint8_t> read_block();
    const file_error& error() const { return error_; }
    // The file has more than its length at the opening: it grew meanwhile.
    // Known once read_block has come to the end.
    bool grew() const { return grew_; }

    void close();

    const file_identity& identity() const { return identity_; }

private:
    native_file file_;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
    bool grew_ = false;
    file_identity identity_;
    file_error error_{};
    std::unique_ptr<std::uint8_t[]> buffer_;
};

// An output file written through large buffers. A full buffer is handed
// to a writer thread that the program starts once, so that the conversion
// goes on filling the next one while the system takes the data. Writing
// stops at the first error, which stays until close; it is told by
// error() from the reserve after the write that failed has ended, and by
// close.
class output_file {
public:
    static constexpr std::size_t buffer_size = 1024 * 1024;
    // Buffers that take turns: one being filled, the others being written.
    static constexpr std::size_t buffer_count = 3;

    output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Creates the file, or empties it if it exists; refuses the file `input`
    // is reading, under whatever name, before anything is emptied. With no
    // memory for a buffer, fails before the file is touched.
    file_error create(const std::string& name, const input_file& input);

    // Room for at least `bytes` bytes (at most buffer_size), handing the
    // buffer on first if needed; fill it and pass the end to commit.
    // Null once the writer was abandoned for a stop: nothing more can be
    // written then.
    char* reserve(std::size_t bytes);
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    // Writes what is buffered, waits for the writes in hand and closes the
    // file: the first error of any write or of the close. After a request
    // to stop, a writer that does not end its writes soon is abandoned with
    // the file: file_problem::given_up.
    file_error close();
    const file_error& error() const { return error_; }

    struct writes;  // the writes handed to the writer thread

private:
    void hand_on();
    // Until at most `most_in_hand` writes are left; false when the writer
    // was abandoned for a request to stop instead.
    bool wait_for_writes(std::size_t most_in_hand);
    void release_buffers();

    native_file file_;
    char* buffer_ = nullptr;  // the buffer being filled
    std::size_t used_ = 0;
    std::size_t next_ = 0;  // which of buffers_ is filled next
    std::size_t taken_ = 0;  // how many of buffers_ are held
    std::array<char*, buffer_count> buffers_{};
    file_error error_{};
    bool abandoned_ = false;  // to a writer held up after a request to stop
    std::unique_ptr<writes> writes_;
};

}  // namespace zelbanik::console
