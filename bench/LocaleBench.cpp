// Translation of a text with many segments, beside the peer that only appends the same pieces
// to a std::string. Bytes a second should hold from 64 KB to the megabyte a translation may
// reach: an output that grew by copying itself would fall off as it grows.
#include "system/Locale.h"
#include "system/TranslatorStringTable.h"

#include <benchmark/benchmark.h>

#include <string>

using KIV::Core::String;
using KIV::System::Locale;
using KIV::System::TranslatorStringTable;

namespace
{

const std::string PIECE(256, 'x');

// Segments to make range(0) bytes of output, one piece each.
int SegmentsFor(int64_t bytes)
{
    return int(bytes / int64_t(PIECE.size()));
}

void KIV_Translate(benchmark::State& state)
{
    auto* table = new TranslatorStringTable();
    table->SetEntry(String("p"), String(PIECE.c_str()));
    Locale::RegisterTranslator("t", table);
    std::string text;
    for (int i = 0; i < SegmentsFor(state.range(0)); ++i) {
        text += "[t:p]";
    }
    const String in(text.c_str());
    for (auto _ : state) {
        String out;
        Locale::Translate(out, in);
        benchmark::DoNotOptimize(out.CString());
    }
    Locale::RegisterTranslator("t", nullptr);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void String_Append(benchmark::State& state)
{
    for (auto _ : state) {
        std::string out;
        for (int i = 0; i < SegmentsFor(state.range(0)); ++i) {
            out.append(PIECE);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}

BENCHMARK(KIV_Translate)->Arg(64 << 10)->Arg(1000 << 10);
BENCHMARK(String_Append)->Arg(64 << 10)->Arg(1000 << 10);

BENCHMARK_MAIN();
