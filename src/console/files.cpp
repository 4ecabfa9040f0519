#include "console/files.hpp"

#include "console/system.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace zelbanik::console {

namespace {

// A copy that takes no memory when there is none: the reason, if not its
// code's name. Also used where an exception cannot be let through.
file_error copy_of(const file_error& error)
{
    try {
        return error;
    } catch (const std::bad_alloc&) {
        return {error.problem, {}};
    }
}

void close_quietly(native_file& file)
{
    if (file.is_open()) system::close_file(file);
    file = {};
}

// Output buffers kept from one file to the next: files are converted one
// after another, and a fresh buffer would cost its pages again.
class buffer_pool {
public:
    // A buffer, or none when there is no memory for it.
    char* take()
    {
        if (free_.empty()) return new (std::nothrow) char[output_file::buffer_size];  // left uninitialised
        char* buffer = free_.back().release();
        free_.pop_back();
        return buffer;
    }
    void give(char* buffer)
    {
        try {
            free_.emplace_back(buffer);
        } catch (const std::bad_alloc&) {
            delete[] buffer;  // not kept: there is no room to list it
        }
    }

private:
    std::vector<std::unique_ptr<char[]>> free_;
};

buffer_pool& buffers()
{
    static buffer_pool pool;
    return pool;
}

// The main thread waits for the writer in slices, so that it sees a
// request to stop; after one, the writer has stop_grace to end its writes
// (a disk takes them in that time, a device nobody reads never does).
constexpr std::chrono::milliseconds wait_slice{20};
constexpr std::chrono::milliseconds stop_grace{200};

}  // namespace

struct output_file::writes {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t in_hand = 0;  // handed to the writer and not yet written
    std::uint64_t handed = 0;  // writes handed so far
    std::uint64_t failed_at = 0;  // which write failed first, counting from 1
    file_error error;  // its error
};

namespace {

// The one thread that writes full output buffers, in the order they come,
// started when the first one does. Signals are left to the main thread.
// It only lets the conversion go on meanwhile: where the system has no
// thread to give, the buffer is written by the thread that hands it on.
// Nothing here takes memory once the program runs.
class writer_thread {
public:
    static writer_thread& get()
    {
        static writer_thread writer;
        return writer;
    }
    writer_thread(const writer_thread&) = delete;
    writer_thread& operator=(const writer_thread&) = delete;
    ~writer_thread()
    {
        if (!thread_) return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        thread_.reset();  // joins it
    }

    void hand(native_file file, const char* data, std::size_t size, output_file::writes& writes)
    {
        std::uint64_t number = 0;
        {
            const std::lock_guard lock(writes.mutex);
            ++writes.in_hand;
            number = ++writes.handed;
        }
        const job next{file, data, size, &writes, number};
        if (thread_ && queued(next)) {
            work_.notify_one();
            return;
        }
        // Written here, once the file's writes in hand have ended: they
        // stay in order.
        {
            std::unique_lock lock(writes.mutex);
            writes.ended.wait(lock, [&writes] { return writes.in_hand == 1; });
        }
        write(next);
    }

private:
    struct job {
        native_file file;
        const char* data;
        std::size_t size;
        output_file::writes* writes;
        std::uint64_t number;
    };

    writer_thread() : thread_(system::start_helper_thread(run_writer, this)) {}

    static void run_writer(void* writer) { static_cast<writer_thread*>(writer)->run(); }

    bool queued(const job& next)
    {
        const std::lock_guard lock(mutex_);
        if (waiting_ == jobs_.size()) return false;
        jobs_[(first_ + waiting_++) % jobs_.size()] = next;
        return true;
    }

    void run()
    {
        system::prepare_helper_thread();
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopping_ || waiting_ > 0; });
            if (waiting_ == 0) return;
            const job next = jobs_[first_];
            first_ = (first_ + 1) % jobs_.size();
            --waiting_;
            lock.unlock();
            write(next);
            lock.lock();
        }
    }

    static void write(const job& j)
    {
        output_file::writes& writes = *j.writes;
        bool failed = false;
        {
            const std::lock_guard lock(writes.mutex);
            failed = static_cast<bool>(writes.error);
        }
        // Writing stops at the first error.
        file_error error;
        if (!failed) error = system::write_file(j.file, {j.data, j.size});
        // Told with the lock held: once in_hand is down, the file may be
        // closed and its writes gone.
        const std::lock_guard lock(writes.mutex);
        if (error && !writes.error) {
            writes.error = std::move(error);
            writes.failed_at = j.number;
        }
        --writes.in_hand;
        writes.ended.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    // In the order handed. Outputs are written one after another, and one
    // has at most buffer_count writes in hand; a write that finds no room
    // all the same is written in place.
    std::array<job, output_file::buffer_count> jobs_{};
    std::size_t first_ = 0;
    std::size_t waiting_ = 0;
    bool stopping_ = false;
    system::helper_thread_handle thread_;  // last: it starts once the rest is ready
};

// A name with a zero byte names no file: the system would see it cut
// short, and open another file.
bool names_no_file(const std::string& name) { return name.find('\0') != std::string::npos; }

}  // namespace

input_file::~input_file() { close(); }

file_error input_file::open(const std::string& name)
{
    close();
    error_ = {};
    if (names_no_file(name)) return {file_problem::name_has_zero_byte, {}};
    // new[] leaves the bytes uninitialised, as make_unique_for_overwrite
    // would, which libc++ before version 16 lacks.
    if (!buffer_) buffer_.reset(new (std::nothrow) std::uint8_t[block_size]);
    if (!buffer_) return {file_problem::no_memory, {}};
    system::opened_input opened;
    if (auto error = system::open_input(name, opened)) return error;
    file_ = opened.file;
    length_ = opened.length;
    position_ = 0;
    grew_ = false;
    identity_ = opened.identity;
    return {};
}

std::span<const std::uint8_t> input_file::read_block()
{
    if (!file_.is_open() || error_ || grew_) return {};
    std::size_t wanted = block_size;
    if (length_ > 0) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, length_ - position_));
    // At the length: one byte more tells whether the file grew.
    const bool probing = length_ > 0 && wanted == 0;
    std::size_t count = 0;
    error_ = system::read_file(file_, {buffer_.get(), probing ? 1 : wanted}, count);
    if (error_) return {};
    if (probing) {
        grew_ = count > 0;
        return {};
    }
    position_ += count;
    return {buffer_.get(), count};
}

void input_file::close() { close_quietly(file_); }

output_file::output_file() : writes_(std::make_unique<writes>()) {}

output_file::~output_file()
{
    if (file_.is_open() && !wait_for_writes(0)) {
        // The abandoned writer may still use them.
        static_cast<void>(writes_.release());
        return;
    }
    close_quietly(file_);
    release_buffers();
}

file_error output_file::create(const std::string& name, const input_file& input)
{
    if (abandoned_) return {file_problem::given_up, {}};
    if (file_.is_open() && !wait_for_writes(0)) return {file_problem::given_up, {}};
    close_quietly(file_);
    error_ = {};
    writes_->error = {};
    writes_->handed = 0;
    writes_->failed_at = 0;
    used_ = 0;
    if (names_no_file(name)) return {file_problem::name_has_zero_byte, {}};
    // One buffer at least, taken before the file is touched; the others
    // only when this one is full.
    if (taken_ == 0 && (buffers_[0] = buffers().take())) taken_ = 1;
    if (taken_ == 0) return {file_problem::no_memory, {}};
    buffer_ = buffers_[0];
    next_ = 1;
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
    return {};
}

char* output_file::reserve(std::size_t bytes)
{
    // Handed on at half full: the last part, written at close while nothing
    // else goes on, is then shorter.
    if (buffer_size - used_ < bytes || used_ >= buffer_size / 2) hand_on();
    // Once the writer is abandoned, every buffer may still be its own.
    return abandoned_ ? nullptr : buffer_ + used_;
}

void output_file::hand_on()
{
    const std::size_t size = used_;
    used_ = 0;
    if (size == 0 || error_) return;
    writer_thread::get().hand(file_, buffer_, size, *writes_);
    // The next buffer, once the write that had it last has ended: they
    // are handed on in turn, and written in the order handed. Without
    // memory for another, the file goes on with those it has.
    if (next_ == taken_ && taken_ < buffer_count && (buffers_[taken_] = buffers().take())) ++taken_;
    if (next_ >= taken_) next_ = 0;
    if (!wait_for_writes(taken_ - 1)) return;
    buffer_ = buffers_[next_];
    ++next_;
}

bool output_file::wait_for_writes(std::size_t most_in_hand)
{
    if (abandoned_) return false;
    std::unique_lock lock(writes_->mutex);
    const auto ended = [this, most_in_hand] { return writes_->in_hand <= most_in_hand; };
    std::optional<std::chrono::steady_clock::time_point> give_up_at;
    while (!writes_->ended.wait_for(lock, wait_slice, ended)) {
        if (!system::interruption_requested()) continue;
        const auto now = std::chrono::steady_clock::now();
        if (!give_up_at) give_up_at = now + stop_grace;
        if (now < *give_up_at) continue;
        // The writer is left to its write, and with it the file and the
        // buffers: the program is ending. What reached the file is a
        // prefix of the output, the writes being in order.
        abandoned_ = true;
        error_ = {file_problem::given_up, {}};
        return false;
    }
    // An error is told once the wait makes sure its write has ended, not
    // when it happens to be known: the conversion stops at the same block
    // however fast the writer is.
    const std::uint64_t surely_ended = writes_->handed - std::min<std::uint64_t>(writes_->handed, most_in_hand);
    if (writes_->failed_at != 0 && writes_->failed_at <= surely_ended && !error_) error_ = copy_of(writes_->error);
    return true;
}

void output_file::release_buffers()
{
    for (char*& buffer : buffers_) {
        if (buffer) buffers().give(buffer);
        buffer = nullptr;
    }
    buffer_ = nullptr;
    taken_ = 0;
}

file_error output_file::close()
{
    if (!file_.is_open()) return error_;
    // The last buffer is written here, after the ones in hand: there is
    // nothing left to do meanwhile.
    if (!wait_for_writes(0)) return error_;
    if (used_ > 0 && !error_) error_ = system::write_file(file_, {buffer_, used_});
    used_ = 0;
    file_error closing = system::close_file(file_);
    file_ = {};
    if (!error_) error_ = std::move(closing);
    release_buffers();
    return error_;
}

}  // namespace zelbanik::console
