// The core's streaming XML reader against expat on the same 10 MB document: nested elements
// with two to four attributes each, text between them, comments now and then. Both sides
// count the same events (starts, ends, attributes, text bytes), so each does the work a
// real handler needs: name, attribute values and text in hand. The ratio of the two
// bytes-per-second figures is the result.
#include "core/StreamMemory.h"
#include "core/XMLParser.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace
{

using namespace KIV::Core;

const std::string& Document()
{
    static const std::string document = [] {
        static const char* const names[] = {"planet", "cow", "tree", "seed", "item", "fence"};
        static const char* const words[] = {"wheat", "wood", "prairie", "settler", "spacetruck", "meat"};
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<world version=\"1\">\n";
        unsigned counter = 0;
        while (text.size() < 10u * 1024u * 1024u) {
            // One block: three levels of nesting, each element with attributes and text.
            const unsigned block = counter;
            for (int depth = 0; depth < 3; ++depth) {
                const char* name = names[(block + depth) % 6];
                text += std::string(depth * 2 + 2, ' ') + "<" + name + " id=\"" + std::to_string(counter) +
                        "\" kind='" + words[counter % 6] + "'";
                if (counter % 2 == 0) {
                    text += " x=\"" + std::to_string(counter * 7 % 1000) + ".25\" y=\"-3.5\"";
                }
                text += ">";
                text += words[(counter + 1) % 6];
                text += " and ";
                text += words[(counter + 2) % 6];
                text += "\n";
                ++counter;
            }
            if (counter % 5 == 0) {
                text += "      <!-- a comment between elements -->\n";
            }
            text += "      <leaf value=\"" + std::to_string(counter) + "\"/>\n";
            for (int depth = 2; depth >= 0; --depth) {
                text += std::string(depth * 2 + 2, ' ') + "</" + names[(block + depth) % 6] + ">\n";
            }
        }
        text += "</world>\n";
        return text;
    }();
    return document;
}

struct Counts
{
    long starts = 0;
    long ends = 0;
    long attributes = 0;
    long textBytes = 0;
};

class CountingReader : public XMLParser
{
public:
    Counts counts;

protected:
    void HandleElementStart(const String& name, const Dictionary& attributes) override
    {
        benchmark::DoNotOptimize(name.CString());
        ++counts.starts;
        counts.attributes += attributes.Size();
    }
    void HandleElementEnd(const String&) override { ++counts.ends; }
    void HandleData(const String& text) override { counts.textBytes += text.Length(); }
};

void KIVXMLReader(benchmark::State& state)
{
    const std::string& document = Document();
    Counts counts;
    for (auto _ : state) {
        StreamMemory stream(reinterpret_cast<const unsigned char*>(document.data()),
                            static_cast<unsigned>(document.size()));
        CountingReader reader;
        if (!reader.Parse(&stream)) {
            state.SkipWithError("the reader rejected the document");
            return;
        }
        counts = reader.counts;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
    state.counters["elements"] = static_cast<double>(counts.starts);
    state.counters["attributes"] = static_cast<double>(counts.attributes);
}

void XMLCALL ExpatStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Counts* counts = static_cast<Counts*>(data);
    benchmark::DoNotOptimize(name);
    ++counts->starts;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        ++counts->attributes;
    }
}

void XMLCALL ExpatEnd(void* data, const XML_Char*)
{
    ++static_cast<Counts*>(data)->ends;
}

void XMLCALL ExpatText(void* data, const XML_Char*, int length)
{
    static_cast<Counts*>(data)->textBytes += length;
}

void Expat(benchmark::State& state)
{
    const std::string& document = Document();
    Counts counts;
    for (auto _ : state) {
        Counts run;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &run);
        XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
        XML_SetCharacterDataHandler(parser, ExpatText);
        const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok) {
            state.SkipWithError("expat rejected the document");
            return;
        }
        counts = run;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
    state.counters["elements"] = static_cast<double>(counts.starts);
    state.counters["attributes"] = static_cast<double>(counts.attributes);
}

}

BENCHMARK(KIVXMLReader)->Unit(benchmark::kMillisecond);
BENCHMARK(Expat)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
