// Copying and comparing strings of 8, 64 and 1,000 characters beside std::string. Interned
// copies share a buffer and interned equality compares records, where std::string copies and
// compares characters.
#include "core/String.h"

#include <benchmark/benchmark.h>

#include <string>

using KIV::Core::String;

namespace
{

std::string MakeText(int64_t length, char last = 'z')
{
    std::string text(size_t(length), 'x');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = char('a' + (i * 7) % 26);
    }
    text.back() = last;
    return text;
}

void KIV_StringCopy(benchmark::State& state)
{
    const String source(MakeText(state.range(0)).c_str());
    for (auto _ : state) {
        String copy = source;
        benchmark::DoNotOptimize(copy.CString());
    }
}

void Std_StringCopy(benchmark::State& state)
{
    const std::string source = MakeText(state.range(0));
    for (auto _ : state) {
        std::string copy = source;
        benchmark::DoNotOptimize(copy.data());
    }
}

// Two strings with the same text, built separately: after the first comparison both are
// interned and later ones compare records.
void KIV_StringEqual(benchmark::State& state)
{
    const String a(MakeText(state.range(0)).c_str());
    const String b(MakeText(state.range(0)).c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}

void Std_StringEqual(benchmark::State& state)
{
    const std::string a = MakeText(state.range(0));
    const std::string b = MakeText(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}

// Texts that differ only in their last character.
void KIV_StringUnequal(benchmark::State& state)
{
    const String a(MakeText(state.range(0), 'y').c_str());
    const String b(MakeText(state.range(0), 'z').c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}

void Std_StringUnequal(benchmark::State& state)
{
    const std::string a = MakeText(state.range(0), 'y');
    const std::string b = MakeText(state.range(0), 'z');
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}

// A private string built from a text and compared once: the cost of interning on first use.
void KIV_StringBuildAndCompare(benchmark::State& state)
{
    const std::string text = MakeText(state.range(0));
    const String interned(text.c_str());
    for (auto _ : state) {
        const String fresh(text.c_str());
        benchmark::DoNotOptimize(fresh == interned);
    }
}

void Std_StringBuildAndCompare(benchmark::State& state)
{
    const std::string text = MakeText(state.range(0));
    const std::string other = text;
    for (auto _ : state) {
        const std::string fresh(text.c_str());
        benchmark::DoNotOptimize(fresh == other);
    }
}

}

BENCHMARK(KIV_StringCopy)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(Std_StringCopy)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(KIV_StringEqual)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(Std_StringEqual)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(KIV_StringUnequal)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(Std_StringUnequal)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(KIV_StringBuildAndCompare)->Arg(8)->Arg(64)->Arg(1000);
BENCHMARK(Std_StringBuildAndCompare)->Arg(8)->Arg(64)->Arg(1000);

BENCHMARK_MAIN();
