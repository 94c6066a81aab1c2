// Reflected objects as XML. The root element carries the object's registered type name;
// inside it each member is an element named after the member, holding either the member's
// text (intrinsic values, escaped) or, for classes, arrays and containers, the member's own
// members as elements. Base classes' members stand beside the class's own. Containers of
// pointers write each element under its dynamic type's name and, when read, make each one
// through the Factory by the element's name.
//
//     SerialiserXML::Write(stream, toc);                      // <CacheTOC> ... </CacheTOC>
//     bool ok = SerialiserXML::Read(stream, toc);             // into an existing object
//     ShaderList* list = SerialiserXML::Read<ShaderList>(stream);  // a new one, or null
//
// The stream is not owned or released. Every failure is a false or null result with one
// logged line on "kiv.serial" naming the element, its line and the stream's URL. Reading
// skips elements the type has no member for (with a warning) and fails on a member whose text
// does not convert; an object that failed to read may hold the members read before.
// Numbers are written as the core writes them ("%.6f" for floats, which loses precision).
#pragma once

#include "core/Log.h"
#include "core/String.h"
#include "core/Type.h"
#include "core/TypeRegistry.h"
#include "serial/Export.h"

#include <typeinfo>

namespace KIV::Core
{
class Stream;
}

namespace KIV::Serial
{

class XMLNode;

class KIV_SERIAL_API SerialiserXML
{
public:
    // Writes "<name>", the members, "</name>" for the registered type of T. The text is
    // built whole before it reaches the stream, so a member that cannot be written leaves
    // the stream untouched.
    template <typename T>
    static bool Write(Core::Stream* stream, const T& object);

    // Parses one document and reads it into the object when the root element names T's
    // registered type.
    template <typename T>
    static bool Read(Core::Stream* stream, T& object);

    // A new default-constructed T read from the stream, owned by the caller (for a
    // reference-counted T, its one reference); null when the read fails (the object is
    // deleted).
    template <typename T>
    static T* Read(Core::Stream* stream);

    // The same for a type given at run time.
    static bool WriteObject(Core::Stream* stream, const Core::Type* type, const void* object);
    static bool ReadObject(Core::Stream* stream, const Core::Type* type, void* object);
    static bool ReadObject(const XMLNode& root, const Core::Type* type, void* object, const char* source = nullptr);

    // The member walk, for a caller that writes its own root element: one element per member
    // of the iterator (and of its bases), indented one level. The iterator is not released.
    static bool WriteVariable(Core::Stream* stream, Core::TypeIterator* iterator);
    // Reads the node's child elements into the iterator's members.
    static bool ReadVariable(const XMLNode& node, Core::TypeIterator* iterator, const char* source = nullptr);

private:
    SerialiserXML() = delete;

    static const Core::Type* TypeOf(const std::type_info& info);
};

template <typename T>
bool SerialiserXML::Write(Core::Stream* stream, const T& object)
{
    const Core::Type* type = TypeOf(typeid(T));
    return type != nullptr && WriteObject(stream, type, &object);
}

template <typename T>
bool SerialiserXML::Read(Core::Stream* stream, T& object)
{
    const Core::Type* type = TypeOf(typeid(T));
    return type != nullptr && ReadObject(stream, type, &object);
}

template <typename T>
T* SerialiserXML::Read(Core::Stream* stream)
{
    const Core::Type* type = TypeOf(typeid(T));
    if (type == nullptr) {
        return nullptr;
    }
    T* object = new T;
    if (!ReadObject(stream, type, object)) {
        delete object;
        return nullptr;
    }
    return object;
}

}
