#pragma once

// What a file or the console failed by, and a file as the system holds it:
// the words that the system layer below and the files and the screen above
// it share.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zelbanik::console {

// Why a file operation failed, in the terms the user is told. The system
// layer of each platform maps its own error codes onto these.
enum class file_problem {
    none,
    not_found,
    not_a_folder,  // a part of the path is not a folder
    no_permission,
    not_permitted,  // the operation itself is not allowed
    read_only,  // a read-only file system
    is_directory,
    not_regular,  // a device, a pipe or another special file
    no_device,  // no device behind the file
    same_as_input,
    disk_full,
    quota_exceeded,
    too_many_links,  // too many levels of symbolic links
    name_too_long,
    name_has_zero_byte,
    name_ends_in_slash,  // and nothing of that name exists
    file_before_slash,  // the name ends in a slash after a file's name
    input_output,  // the device reported an error
    too_large,  // beyond the largest file allowed
    value_overflow,  // the file's size does not fit the system's types
    too_many_open,  // this program has too many files open
    system_too_many_open,
    program_running,  // the file is a program being executed
    busy,
    invalid_operation,
    no_memory,
    bad_address,
    would_block,
    interrupted,  // the system's own: a call broken off (EINTR, an aborted operation)
    bad_handle,
    already_exists,
    not_supported,
    broken_pipe,
    stale_handle,
    invalid_name,  // a character no name may hold, or no name's form
    open_in_other_program,  // another program holds the file open or locked
    virus_found,  // the antivirus program refused the file
    damaged_file_system,
    key_not_available,  // a locked encrypted folder
    remote_input_output,
    timed_out,
    connection_lost,  // to the server or the program behind the file system
    unreachable,  // the network or the server cannot be reached
    no_medium,
    wrong_medium,
    lock_failed,
    no_resources,  // the system's own buffers, not memory
    cancelled,
    name_not_valid,  // in the file system's encoding
    no_data,
    // Given up by the program itself, for a request to stop it or a wait
    // that ran out: no system error stands for it, and nothing failed.
    given_up,
    system_error  // a code without words of its own: system_text names it; the last value
};

struct file_error {
    file_problem problem = file_problem::none;
    // For file_problem::system_error, the system's name or number for the
    // cause, such as "EUCLEAN (117)": never its own description, which
    // would be in another language.
    std::string system_text;
    explicit operator bool() const { return problem != file_problem::none; }
};

// A file's length and the time of its last change, in the system's own
// units: what an alias of the file on another volume shows alike.
struct file_stamp {
    std::uint64_t length = 0;
    std::int64_t modified = 0;
    friend bool operator==(const file_stamp&, const file_stamp&) = default;
};

// What makes a file the same file under any name or link: its volume and
// its number there or, where the system numbers no files, a description
// that every name of it shares (the one full name the system resolves them
// to, spelt alike for every case). Two identities are equal only when both
// are known, in the same way, and alike. A layered file system (overlayfs)
// shows a file of a lower layer with the lower layer's number on a volume
// of its own, so where both stamps are known, the same number, length and
// last change on another volume count as the same file too: better to
// refuse an output than to empty an input.
class file_identity {
public:
    file_identity() = default;
    file_identity(std::uint64_t volume, std::uint64_t high, std::uint64_t low,
                  std::optional<file_stamp> stamp = std::nullopt)
        : volume_(volume), number_{high, low}, stamp_(stamp), known_(known::by_number)
    {}
    explicit file_identity(std::string description)
        : description_(std::move(description)), known_(known::by_description)
    {}
    friend bool operator==(const file_identity& a, const file_identity& b)
    {
        if (a.known_ == known::no || a.known_ != b.known_ || a.number_ != b.number_ ||
            a.description_ != b.description_)
            return false;
        return a.volume_ == b.volume_ || (a.stamp_ && b.stamp_ && *a.stamp_ == *b.stamp_);
    }

private:
    enum class known { no, by_number, by_description };
    std::uint64_t volume_ = 0;
    std::array<std::uint64_t, 2> number_{};
    std::optional<file_stamp> stamp_;
    std::string description_;
    known known_ = known::no;
};

// A file as the system layer holds it.
struct native_file {
    std::intptr_t value = -1;
    bool is_open() const { return value != -1; }
};

}  // namespace zelbanik::console
