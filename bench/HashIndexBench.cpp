// Lookups through the hash index beside std::unordered_map over the same keys: the log finds
// its channel this way on every message, the metrics registry its probe on every call.
#include "system/HashIndex.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{

struct Record
{
    std::string name;
};

struct RecordName
{
    const char* operator()(const Record& record) const { return record.name.c_str(); }
};

std::vector<Record> MakeRecords(int count)
{
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) {
        records.push_back({"kiv.system.channel" + std::to_string(i)});
    }
    return records;
}

void HashIndexFind(benchmark::State& state)
{
    const std::vector<Record> records = MakeRecords(int(state.range(0)));
    KIV::System::HashIndex<Record, RecordName> index;
    index.Rebuild(records.data(), int(records.size()));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.Find(records[i].name.c_str()));
        i = (i + 1) % records.size();
    }
}

void UnorderedMapFind(benchmark::State& state)
{
    const std::vector<Record> records = MakeRecords(int(state.range(0)));
    std::unordered_map<std::string, int> map;
    for (size_t r = 0; r < records.size(); ++r) {
        map.emplace(records[r].name, int(r));
    }
    size_t i = 0;
    for (auto _ : state) {
        // Keys arrive as C strings, as they do at the log's entry point.
        benchmark::DoNotOptimize(map.find(records[i].name.c_str()));
        i = (i + 1) % records.size();
    }
}

}

BENCHMARK(HashIndexFind)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(UnorderedMapFind)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK_MAIN();
