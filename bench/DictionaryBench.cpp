// Dictionary set and get beside std::unordered_map<std::string, Variant>, for the 8 keys of a
// typical event's parameters (the inline table) and for 10,000 keys (heap tables). Both
// containers hold the same variants, so the numbers compare the tables and their keys.
#include "core/Dictionary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

using namespace KIV::Core;

namespace
{

std::vector<std::string> Texts(int count)
{
    std::vector<std::string> texts;
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof(name), "parameter_%d", i);
        texts.push_back(name);
    }
    return texts;
}

std::vector<StringBase<char>> Keys(const std::vector<std::string>& texts)
{
    std::vector<StringBase<char>> keys;
    for (const std::string& text : texts) {
        keys.emplace_back(text.c_str());
    }
    return keys;
}

Variant Value(int i)
{
    Variant value;
    value.Set(i);
    return value;
}

// Set: fill an empty container with every key.
void DictionarySet(benchmark::State& state)
{
    std::vector<StringBase<char>> keys = Keys(Texts(static_cast<int>(state.range(0))));
    Variant value = Value(1);
    for (auto _ : state) {
        Dictionary d;
        for (const StringBase<char>& key : keys) {
            d.Set(key, value);
        }
        benchmark::DoNotOptimize(d.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void UnorderedMapSet(benchmark::State& state)
{
    std::vector<std::string> keys = Texts(static_cast<int>(state.range(0)));
    Variant value = Value(1);
    for (auto _ : state) {
        std::unordered_map<std::string, Variant> m;
        for (const std::string& key : keys) {
            m[key] = value;
        }
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Get: look every key up in a filled container, with key objects of their own.
void DictionaryGet(benchmark::State& state)
{
    std::vector<std::string> texts = Texts(static_cast<int>(state.range(0)));
    std::vector<StringBase<char>> stored = Keys(texts);
    std::vector<StringBase<char>> lookups = Keys(texts);
    Dictionary d;
    for (size_t i = 0; i < stored.size(); ++i) {
        d.Set(stored[i], Value(static_cast<int>(i)));
    }
    for (auto _ : state) {
        for (const StringBase<char>& key : lookups) {
            benchmark::DoNotOptimize(d.Get(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void UnorderedMapGet(benchmark::State& state)
{
    std::vector<std::string> texts = Texts(static_cast<int>(state.range(0)));
    std::vector<std::string> lookups = texts;
    std::unordered_map<std::string, Variant> m;
    for (size_t i = 0; i < texts.size(); ++i) {
        m[texts[i]] = Value(static_cast<int>(i));
    }
    for (auto _ : state) {
        for (const std::string& key : lookups) {
            benchmark::DoNotOptimize(m.find(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Get with a key written as a literal, as event handlers do: the key object is made per call.
void DictionaryGetLiteral(benchmark::State& state)
{
    Dictionary d;
    for (const std::string& text : Texts(8)) {
        d.Set(text.c_str(), Value(1));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.Get("parameter_5"));
    }
    state.SetItemsProcessed(state.iterations());
}

void UnorderedMapGetLiteral(benchmark::State& state)
{
    std::unordered_map<std::string, Variant> m;
    for (const std::string& text : Texts(8)) {
        m[text] = Value(1);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.find("parameter_5"));
    }
    state.SetItemsProcessed(state.iterations());
}

}

BENCHMARK(DictionarySet)->Arg(8)->Arg(10000);
BENCHMARK(UnorderedMapSet)->Arg(8)->Arg(10000);
BENCHMARK(DictionaryGet)->Arg(8)->Arg(10000);
BENCHMARK(UnorderedMapGet)->Arg(8)->Arg(10000);
BENCHMARK(DictionaryGetLiteral);
BENCHMARK(UnorderedMapGetLiteral);

BENCHMARK_MAIN();
