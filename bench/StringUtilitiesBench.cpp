// MD5 and Base64 of the core beside OpenSSL's, on the same inputs in the same run.
#include "core/StringUtilities.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <string>
#include <vector>

using KIV::Core::String;
using KIV::Core::StringUtilities;

namespace
{

// Printable bytes without a zero, since MD5Hash hashes up to the first zero byte.
String MakeText(int64_t length)
{
    // The multiplier 31 shares no factor with 90, so all 90 values from '!' (33) to 'z' (122)
    // appear before the pattern repeats. Index 0 gives 33 + 7 = 40, '(', and index 1 gives 33 + 38
    // = 71, 'G'.
    std::string text(size_t(length), 'x');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = char('!' + (i * 31 + 7) % 90);
    }
    return String(text.c_str());
}

// Binary input for the Base64 cases. The cast keeps the low eight bits, and as 131 is odd all 256
// byte values occur in each run of 256: 17, 148, then 279 - 256 = 23.
std::vector<unsigned char> MakeBytes(int64_t length)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(i * 131 + 17);
    }
    return bytes;
}

void KIV_MD5Hash(benchmark::State& state)
{
    const String text = MakeText(state.range(0));
    for (auto _ : state) {
        String digest = StringUtilities::MD5Hash(text);
        benchmark::DoNotOptimize(digest.CString());
    }
    // Counts input bytes, so the rate compares directly with the peer's.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The peer pays for its hex digest too, as MD5Hash does.
void OpenSSL_MD5(benchmark::State& state)
{
    const String text = MakeText(state.range(0));
    for (auto _ : state) {
        unsigned char digest[16];
        unsigned int size = 0;
        EVP_Digest(text.CString(), text.Length(), digest, &size, EVP_md5(), nullptr);
        // Two digits for each of the 16 bytes and the closing zero. The high half goes first: 0xAF
        // becomes 'a', then 'f'.
        char hex[33];
        for (int i = 0; i < 16; ++i) {
            hex[2 * i] = "0123456789abcdef"[digest[i] >> 4];
            hex[2 * i + 1] = "0123456789abcdef"[digest[i] & 15];
        }
        hex[32] = '\0';
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void KIV_Base64Encode(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = MakeBytes(state.range(0));
    // Declared outside the loop, so the same string object serves every iteration, as the peer's
    // buffer does.
    String out;
    for (auto _ : state) {
        StringUtilities::Base64Encode(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()), out);
        benchmark::DoNotOptimize(out.CString());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void OpenSSL_EncodeBlock(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = MakeBytes(state.range(0));
    // Four characters for every started group of three bytes, plus the zero that EVP_EncodeBlock
    // appends: 1024 bytes need 1026 / 3 * 4 + 1 = 1369.
    std::vector<unsigned char> out((bytes.size() + 2) / 3 * 4 + 1);
    for (auto _ : state) {
        const int length = EVP_EncodeBlock(out.data(), bytes.data(), int(bytes.size()));
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void KIV_Base64Decode(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = MakeBytes(state.range(0));
    String text;
    // Encoding happens once before timing, so only decoding is measured.
    StringUtilities::Base64Encode(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()), text);
    std::vector<char> out(bytes.size());
    for (auto _ : state) {
        unsigned written = 0;
        const bool ok = StringUtilities::Base64Decode(text, out.data(), unsigned(out.size()), written);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts decoded bytes, not the longer Base64 text: 1024 for each pass, not 1368
    // characters.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void OpenSSL_DecodeBlock(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = MakeBytes(state.range(0));
    String text;
    // Made by the core's encoder, so both decoders read the same characters.
    StringUtilities::Base64Encode(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()), text);
    // EVP_DecodeBlock writes three bytes for every four characters and counts padding as zero
    // bytes, so 1024 bytes come back as 1026. The three spare bytes cover that excess.
    std::vector<unsigned char> out(bytes.size() + 3);
    for (auto _ : state) {
        const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.CString()), int(text.Length()));
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}

// Each case runs on 1 KiB, where the cost of a call weighs more, and on 1 MiB, where the work per
// byte dominates.
BENCHMARK(KIV_MD5Hash)->Arg(1024)->Arg(1 << 20);
BENCHMARK(OpenSSL_MD5)->Arg(1024)->Arg(1 << 20);
BENCHMARK(KIV_Base64Encode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(OpenSSL_EncodeBlock)->Arg(1024)->Arg(1 << 20);
BENCHMARK(KIV_Base64Decode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(OpenSSL_DecodeBlock)->Arg(1024)->Arg(1 << 20);

BENCHMARK_MAIN();
