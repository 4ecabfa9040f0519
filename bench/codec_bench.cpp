// Throughput of the codecs alone, in bytes of input per second.

#include "codec/block_kernels.hpp"
#include "codec/decoder.hpp"
#include "codec/encoder.hpp"
#include "console/screen.hpp"
#include "shell/progress_line.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using zelbanik::codec::digit_system;

// The generator has a fixed seed, so every benchmark and every run starts from the same byte
// sequence and their rates can be compared.
std::vector<std::uint8_t> random_bytes(std::size_t n)
{
    std::mt19937 random(1);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Times encode_byte called once per byte over 1 MiB, with the system fixed at compile time, so the
// block kernels play no part.
template <digit_system system>
void encode(benchmark::State& state)
{
    const auto bytes = random_bytes(1 << 20);
    // Eight characters per byte is the binary case, the longest; the other systems leave part of
    // the buffer unused.
    std::vector<char> out(bytes.size() * 8 + zelbanik::codec::encode_slack);
    for (auto _ : state) {
        char* cursor = out.data();
        for (const auto b : bytes) cursor = zelbanik::codec::encode_byte<system>(b, cursor);
        // These two make the compiler treat the cursor and the buffer as used; without them it
        // could drop encoding whose result is not read.
        benchmark::DoNotOptimize(cursor);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The text is encoded once, before timing starts, so that only digit_decoder::feed is measured.
template <digit_system system>
void decode(benchmark::State& state)
{
    const auto bytes = random_bytes(1 << 20);
    std::vector<char> text(bytes.size() * 8 + zelbanik::codec::encode_slack);
    char* end = text.data();
    for (const auto b : bytes) end = zelbanik::codec::encode_byte<system>(b, end);
    std::vector<char> out(bytes.size());
    zelbanik::codec::digit_decoder decoder(system);
    for (auto _ : state) {
        // One decoder serves every round, so a group left open by an earlier round must not run
        // into the next.
        decoder.reset_group();
        char* cursor = out.data();
        for (const char* c = text.data(); c != end; ++c)
            if (decoder.feed(static_cast<std::uint8_t>(*c), cursor) != zelbanik::codec::feed_result::going_on) break;
        benchmark::DoNotOptimize(cursor);
        benchmark::ClobberMemory();
    }
    // Counts digit characters, not decoded bytes: 1 MiB of bytes makes 8 MiB of binary text per
    // round.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<std::size_t>(end - text.data())));
}

// Each block kernel over 64 KiB, the size of a read: bytes of input per
// second (bytes encoded, or digit characters decoded).
constexpr std::size_t kernel_block = 64 * 1024;

// `set` is an index into available_block_kernels() and the value of `system` an index into its
// function array, so the set in use is left as it is.
void kernel_encode(benchmark::State& state, std::size_t set, digit_system system)
{
    const auto& kernels = zelbanik::codec::available_block_kernels()[set];
    const auto bytes = random_bytes(kernel_block);
    std::vector<char> out(bytes.size() * 8 + zelbanik::codec::block_encode_slack);
    for (auto _ : state) {
        char* end = kernels.encode[static_cast<std::size_t>(system)](bytes, out.data());
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void kernel_decode(benchmark::State& state, std::size_t set, digit_system system)
{
    const auto& kernels = zelbanik::codec::available_block_kernels()[set];
    const auto n = static_cast<std::size_t>(zelbanik::codec::digits_per_byte(system));
    // Sized so that the text fills one block: octal gives 65536 / 3 = 21845 bytes and 65535
    // digits.
    const auto bytes = random_bytes(kernel_block / n);
    std::vector<char> text(bytes.size() * n + zelbanik::codec::block_encode_slack);
    // The text comes from the set in use, whichever set is being timed; every set has to write the
    // same digits.
    zelbanik::codec::encode_block(system, bytes, text.data());
    const std::span<const std::uint8_t> digits(reinterpret_cast<const std::uint8_t*>(text.data()), bytes.size() * n);
    std::vector<char> out(bytes.size());
    for (auto _ : state) {
        std::size_t groups = kernels.decode[static_cast<std::size_t>(system)](digits, out.data());
        benchmark::DoNotOptimize(groups);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * digits.size()));
}

// Which sets exist is known only at run time, so these benchmarks are registered by the
// initializer of a constant, before main. Each set gives six, with names like
// kernel_encode/binary/scalar.
const bool kernels_registered = [] {
    const auto sets = zelbanik::codec::available_block_kernels();
    const std::pair<digit_system, const char*> systems[] = {
        {digit_system::binary, "binary"}, {digit_system::hexadecimal, "hexadecimal"}, {digit_system::octal, "octal"}};
    for (std::size_t set = 0; set < sets.size(); ++set)
        for (const auto& [system, name] : systems) {
            const std::string suffix = std::string(name) + "/" + std::string(sets[set].name);
            benchmark::RegisterBenchmark(("kernel_encode/" + suffix).c_str(), kernel_encode, set, system);
            benchmark::RegisterBenchmark(("kernel_decode/" + suffix).c_str(), kernel_decode, set, system);
        }
    return true;
}();

// The progress lines of one whole file off a terminal, as a conversion
// shows them block by block, written to /dev/null: per file of the given
// length, in input bytes per second.
void progress_off_terminal(benchmark::State& state)
{
    const auto length = static_cast<std::uint64_t>(state.range(0));
    constexpr std::uint64_t block = 64 * 1024;
    // Keeps the real standard output, so that it can be put back once the timed loop is over.
    const int kept = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    {
        // Both objects live in this inner scope, so they are destroyed while standard output is
        // still /dev/null.
        zelbanik::console::screen out;
        zelbanik::shell::progress_line progress(out);
        for (auto _ : state) {
            progress.start();
            for (std::uint64_t read = 0; read < length;) {
                read = std::min(length, read + block);
                progress.update_to(read, length);
            }
            progress.finish(length);
            out.flush();
        }
    }
    ::dup2(kept, STDOUT_FILENO);
    ::close(kept);
    ::close(null);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(progress_off_terminal)->Arg(1 << 20)->Arg(2 << 20)->Arg(3 << 20)->Arg(8 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK(encode<digit_system::binary>);
BENCHMARK(encode<digit_system::hexadecimal>);
BENCHMARK(encode<digit_system::octal>);
BENCHMARK(decode<digit_system::binary>);
BENCHMARK(decode<digit_system::hexadecimal>);
BENCHMARK(decode<digit_system::octal>);

}  // namespace
