// Reflected objects read from XML the way the engine reads its files: the document is parsed
// once and read as each root type of the serialiser's tests in turn (a farmer whose members
// cover intrinsics, strings, URLs, vectors, a nested class, fixed arrays and a base class; an
// inventory, a container of pointers made through the factory; the cache's table of
// contents). An object that reads writes out a text that reads back and writes out the same
// text again.
#include "fuzz/FuzzSupport.h"

#include "serial/SerialiserXML.h"
#include "serial/XMLNode.h"

#include "serial/tests/SerialiserXMLTypes.h"

#include <memory>
#include <string>

using KIV::Core::StreamMemory;
using KIV::Serial::SerialiserXML;
using KIV::Serial::XMLNode;
using namespace KIV::Serial::Testing;

namespace
{

template <typename T>
std::string Written(const T& object)
{
    StreamMemory* stream = new StreamMemory();
    FUZZ_CHECK(SerialiserXML::Write(stream, object));
    std::string text(reinterpret_cast<const char*>(stream->RawStream()), stream->Length());
    stream->RemoveReference();
    return text;
}

template <typename T>
T* Read(const uint8_t* data, size_t size)
{
    StreamMemory* stream = new StreamMemory(data, static_cast<unsigned>(size));
    T* object = SerialiserXML::Read<T>(stream);
    stream->RemoveReference();
    return object;
}

// The document, parsed once, read as a T when its root names T's type.
template <typename T>
void RoundTrip(const XMLNode& root, const KIV::Core::Type& type)
{
    T* object = new T;
    if (!SerialiserXML::ReadObject(root, &type, object)) {
        delete object;
        return;
    }
    const std::string text = Written(*object);
    delete object;
    T* back = Read<T>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(Written(*back) == text);
    delete back;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    static Types types;
    StreamMemory* stream = new StreamMemory(data, static_cast<unsigned>(size));
    const std::unique_ptr<XMLNode> root = XMLNode::Parse(stream);
    stream->RemoveReference();
    if (!root) {
        return 0;
    }
    RoundTrip<Farmer>(*root, types.farmer);
    RoundTrip<Inventory>(*root, types.inventory);
    RoundTrip<TOC>(*root, types.toc);
    return 0;
}
