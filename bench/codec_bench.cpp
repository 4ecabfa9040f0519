// Throughput of the codecs alone, in bytes of input per second.

#include "codec/decoder.hpp"
#include "codec/encoder.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using zelbanik::codec::digit_system;

std::vector<std::uint8_t> random_bytes(std::size_t n)
{
    std::mt19937 random(1);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

template <digit_system system>
void encode(benchmark::State& state)
{
    const auto bytes = random_bytes(1 << 20);
    std::vector<char> out(bytes.size() * 8 + zelbanik::codec::encode_slack);
    for (auto _ : state) {
        char* cursor = out.data();
        for (const auto b : bytes) cursor = zelbanik::codec::encode_byte<system>(b, cursor);
        benchmark::DoNotOptimize(cursor);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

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
        decoder.reset_group();
        char* cursor = out.data();
        for (const char* c = text.data(); c != end; ++c)
            if (decoder.feed(static_cast<std::uint8_t>(*c), cursor) != zelbanik::stop_reason::going_on) break;
        benchmark::DoNotOptimize(cursor);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<std::size_t>(end - text.data())));
}

BENCHMARK(encode<digit_system::binary>);
BENCHMARK(encode<digit_system::hexadecimal>);
BENCHMARK(encode<digit_system::octal>);
BENCHMARK(decode<digit_system::binary>);
BENCHMARK(decode<digit_system::hexadecimal>);
BENCHMARK(decode<digit_system::octal>);

}  // namespace
