// The core's streaming XML reader against expat on the same 10 MB document: nested elements
// with two to four attributes each, text between them, comments now and then. Both sides
// count the same events (starts, ends, attributes, text bytes), so each does the work a
// real handler needs: name, attribute values and text in hand. The ratio of the two
// bytes-per-second figures is the result.
#include "bench/InterleavedMain.h"
#include "core/StreamMemory.h"
#include "core/XMLParser.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using namespace KIV::Core;

// Built once, on the first call, and then shared by reference, so every benchmark reads identical
// bytes and none pays for building them if it calls this before its timed loop.
const std::string& Document()
{
    static const std::string document = [] {
        static const char* const names[] = {"planet", "cow", "tree", "seed", "item", "fence"};
        static const char* const words[] = {"wheat", "wood", "prairie", "settler", "spacetruck", "meat"};
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<world version=\"1\">\n";
        unsigned counter = 0;
        // The size is tested only between blocks, so the text ends slightly above 10 MiB and every
        // element opened in a block is also closed in it.
        while (text.size() < 10u * 1024u * 1024u) {
            // One block: three levels of nesting, each element with attributes and text.
            const unsigned block = counter;
            // The counter advances with each element while block keeps its value from the start,
            // which lets the closing loop below find the same names again. Block 0 opens planet,
            // cow and tree; block 3 opens seed, item and fence.
            for (int depth = 0; depth < 3; ++depth) {
                const char* name = names[(block + depth) % 6];
                text += std::string(depth * 2 + 2, ' ') + "<" + name + " id=\"" + std::to_string(counter) +
                        "\" kind='" + words[counter % 6] + "'";
                // Even counters get four attributes, odd ones two. Counter 2 adds x="14.25" and
                // y="-3.5".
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
            // The counter grows by three a block, so this holds after every fifth block: at 15,
            // 30, 45 and so on.
            if (counter % 5 == 0) {
                text += "      <!-- a comment between elements -->\n";
            }
            // The self-closing form, which a reader must report as a start and an end with no text
            // between.
            text += "      <leaf value=\"" + std::to_string(counter) + "\"/>\n";
            // Innermost first, as nesting demands: block 0 closes tree, cow, planet.
            for (int depth = 2; depth >= 0; --depth) {
                text += std::string(depth * 2 + 2, ' ') + "</" + names[(block + depth) % 6] + ">\n";
            }
        }
        text += "</world>\n";
        return text;
    }();
    return document;
}

// The tally that all three benchmarks fill. Starts and attributes are also shown as counters, so a
// difference in the events seen by the readers becomes visible in the results.
struct Counts
{
    long starts = 0;
    long ends = 0;
    long attributes = 0;
    long textBytes = 0;
};

// Parse calls the three handlers below as it meets the events, and the totals are read from counts
// afterwards. Nothing resets them, so each pass needs a new object.
class CountingReader : public XMLParser
{
public:
    Counts counts;

protected:
    void HandleElementStart(const String& name, const Dictionary& attributes) override
    {
        // Makes the name count as used, so the compiler cannot drop the work of producing it.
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
        // Stream and reader are made anew in each pass, so reading starts at the first byte and
        // the counts at zero. Their construction is part of the time measured.
        StreamMemory stream(reinterpret_cast<const unsigned char*>(document.data()),
                            static_cast<unsigned>(document.size()));
        CountingReader reader;
        if (!reader.Parse(&stream)) {
            state.SkipWithError("the reader rejected the document");
            return;
        }
        // Copied out because the reader ends with the iteration, while the counters are set after
        // the loop.
        counts = reader.counts;
    }
    // Widened to 64 bits, since 205 passes over 10 MiB already exceed a signed 32-bit value.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
    state.counters["elements"] = static_cast<double>(counts.starts);
    state.counters["attributes"] = static_cast<double>(counts.attributes);
}


// The floor of the reader's interface: the strings, variants and attribute tables that the
// callbacks are handed, made for every event of the document from a list of its events found
// before timing, with no reading at all: a new string for each value and text. Names are made
// once, as the reader makes them. What a reader spends above this is its reading.
struct Event
{
    enum Kind
    {
        Start,
        Attribute,
        Text,
        End,
    } kind;
    std::string_view text;   // the name, the attribute's value or the text, copied before timing
    // Points into the names vector, which must outlive the event and must not reallocate. It stays
    // null for text and end events.
    const String* key;       // the element's or the attribute's name
};

// Parses the document once and records its events in order. The returned events point into names
// and texts, so the caller must keep both alive and unchanged while using them. names must arrive
// empty, because keys are matched from index 0.
std::vector<Event> ListEvents(const std::string& document, std::vector<String>& names, std::deque<std::string>& texts)
{
    struct Lister : XMLParser
    {
        std::vector<Event>* events = nullptr;
        std::vector<String>* names = nullptr;
        std::deque<std::string>* texts = nullptr;
        std::string_view Keep(const String& text)
        {
            // A deque does not move its elements when it grows at the end, so earlier views stay
            // valid. In a vector, short strings that hold their characters inside themselves would
            // move and leave the views dangling.
            return texts->emplace_back(text.CString(), text.Length());
        }
        void HandleElementStart(const String& name, const Dictionary& attributes) override
        {
            // Names go in at the same moment as their start or attribute event, so both sequences
            // keep one order. The key is filled in after the parse.
            names->push_back(name);
            events->push_back({Event::Start, Keep(name), nullptr});
            int position = 0;
            String key;
            Variant* value = nullptr;
            while (attributes.Iterate(position, key, value)) {
                String text;
                value->Get(text);
                names->push_back(key);
                events->push_back({Event::Attribute, Keep(text), nullptr});
            }
        }
        void HandleElementEnd(const String& name) override { events->push_back({Event::End, Keep(name), nullptr}); }
        void HandleData(const String& text) override { events->push_back({Event::Text, Keep(text), nullptr}); }
    };
    std::vector<Event> events;
    names.reserve(document.size() / 8);  // more than the names and attributes: never moved
    Lister lister;
    lister.events = &events;
    lister.names = &names;
    lister.texts = &texts;
    StreamMemory stream(reinterpret_cast<const unsigned char*>(document.data()), static_cast<unsigned>(document.size()));
    lister.Parse(&stream);
    // Pairs the nth start or attribute event with the nth name, now that names has stopped
    // growing. A leaf element takes two entries, "leaf" and "value"; its end event takes none.
    std::size_t key = 0;
    for (Event& event : events) {
        if (event.kind == Event::Attribute || event.kind == Event::Start) {
            event.key = &names[key++];
        }
    }
    return events;
}

// Replays the recorded list, making the strings, variants and table entries a reader would hand
// over. Listing the events happens before the timed loop.
void KIVXMLInterfaceFloor(benchmark::State& state)
{
    const std::string& document = Document();
    std::vector<String> names;
    std::deque<std::string> texts;
    const std::vector<Event> events = ListEvents(document, names, texts);
    Counts counts;
    for (auto _ : state) {
        Counts run;
        Dictionary attributes;
        Variant variant;
        const String* name = nullptr;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event& event = events[i];
            switch (event.kind) {
            case Event::Start:
                // Empties the one table that all elements share, or the previous element's
                // attributes would be counted again. The name is held until the last attribute has
                // arrived.
                attributes.Clear();
                name = event.key;
                break;
            case Event::Attribute:
                // The String is built from a begin and an end pointer, and that construction is
                // part of the cost being measured.
                variant.Set(String(event.text.data(), event.text.data() + event.text.size()));
                attributes.Set(*event.key, variant);
                break;
            case Event::Text: {
                const String text(event.text.data(), event.text.data() + event.text.size());
                run.textBytes += text.Length();
                break;
            }
            case Event::End:
                ++run.ends;
                break;
            }
            if (event.kind == Event::Start || event.kind == Event::Attribute) {
                // An element's start is complete when the next event is not an attribute. For
                // planet with id and kind followed by text, this is true only at kind, giving one
                // start with two attributes; an element without attributes completes at its own
                // start event.
                const bool last = i + 1 == events.size() || events[i + 1].kind != Event::Attribute;
                if (last) {
                    benchmark::DoNotOptimize(name->CString());
                    ++run.starts;
                    run.attributes += attributes.Size();
                }
            }
        }
        counts = run;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
    state.counters["elements"] = static_cast<double>(counts.starts);
    state.counters["attributes"] = static_cast<double>(counts.attributes);
}

// Expat passes names and values alternately, ended by a null pointer, hence the step of two: id,
// 0, kind, wheat, null counts as two attributes.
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

// Expat may deliver one run of text in several pieces, without a closing zero. Adding the lengths
// gives the same total however it is split.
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
        // A parser is created and freed in every pass, matching the new reader in KIVXMLReader. It
        // writes to run through the user data pointer, so run must live until parsing ends.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &run);
        XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
        XML_SetCharacterDataHandler(parser, ExpatText);
        // The final 1 marks this buffer as the whole rest of the document, so expat also reports
        // elements left open at its end.
        const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
        // Freed before the result is tested, so the early return on failure does not leak the
        // parser.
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
BENCHMARK(KIVXMLInterfaceFloor)->Unit(benchmark::kMillisecond);

// Replaces BENCHMARK_MAIN: RunInterleaved gets the command line, and its result becomes the exit
// code.
int main(int argc, char** argv)
{
    return KIV::Bench::RunInterleaved(argc, argv);
}
