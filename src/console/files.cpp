#include "console/files.hpp"

#include "console/system.hpp"

namespace zelbanik::console {

namespace {

void close_quietly(native_file& file)
{
    if (file.is_open()) system::close_file(file);
    file = {};
}

}  // namespace

input_file::~input_file() { close(); }

// A name with a zero byte names no file: the system would see it cut
// short, and open another file.
bool names_no_file(const std::string& name) { return name.find('\0') != std::string::npos; }

file_error input_file::open(const std::string& name)
{
    close();
    error_ = {};
    if (names_no_file(name)) return {file_problem::name_has_zero_byte, {}};
    system::opened_input opened;
    if (auto error = system::open_input(name, opened)) return error;
    file_ = opened.file;
    length_ = opened.length;
    identity_ = opened.identity;
    // new[] leaves the bytes uninitialised, as make_unique_for_overwrite
    // would, which libc++ before version 16 lacks.
    if (!buffer_) buffer_.reset(new std::uint8_t[block_size]);
    return {};
}

std::span<const std::uint8_t> input_file::read_block()
{
    if (!file_.is_open() || error_) return {};
    std::size_t count = 0;
    error_ = system::read_file(file_, {buffer_.get(), block_size}, count);
    if (error_) return {};
    return {buffer_.get(), count};
}

void input_file::close() { close_quietly(file_); }

output_file::~output_file() { close_quietly(file_); }

file_error output_file::create(const std::string& name, const input_file& input)
{
    close_quietly(file_);
    error_ = {};
    used_ = 0;
    if (names_no_file(name)) return {file_problem::name_has_zero_byte, {}};
    system::opened_output opened;
    if (auto error = system::open_output(name, opened)) return error;
    file_ = opened.file;
    // Recognised by identity before anything is emptied: the input is never
    // lost, whatever name or link the output was given.
    if (opened.identity == input.identity()) {
        close_quietly(file_);
        return {file_problem::same_as_input, {}};
    }
    // A file that is already empty is left alone: emptying it anyway would
    // make some file systems flush the whole output when it is closed.
    if (opened.kind == system::output_kind::regular && !opened.empty) {
        if (auto error = system::empty_file(file_)) {
            close_quietly(file_);
            return error;
        }
    }
    if (!buffer_) buffer_.reset(new char[buffer_size]);  // uninitialised, as above
    return {};
}

char* output_file::reserve(std::size_t bytes)
{
    if (buffer_size - used_ < bytes) flush();
    return buffer_.get() + used_;
}

void output_file::flush()
{
    const std::size_t size = used_;
    used_ = 0;
    if (size == 0 || error_) return;
    error_ = system::write_file(file_, {buffer_.get(), size});
}

file_error output_file::close()
{
    if (!file_.is_open()) return error_;
    flush();
    file_error closing = system::close_file(file_);
    file_ = {};
    if (!error_) error_ = std::move(closing);
    return error_;
}

}  // namespace zelbanik::console
