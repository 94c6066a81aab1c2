/*
 * Turns reflected objects into XML text and back by walking their type iterators. Writing goes
 * from WriteObject or WriteVariable into WriteMembers, which recurses through child iterators and
 * bases and gathers the text in a string before one write to the stream. Reading parses the stream
 * into an XMLNode tree, checks the root's name, then ReadMembers lets the document's elements
 * drive the walk, finding each by name in the iterator or its bases and handing leaf text to
 * ReadValue. Both directions take a null child iterator to mean a plain value, and release the
 * iterators they create.
 */
#include "serial/SerialiserXML.h"

#include "core/Stream.h"
#include "core/StreamMemory.h"
#include "core/TypeClass.h"
#include "serial/XMLEscape.h"
#include "serial/XMLNode.h"

#include <string>
#include <string_view>
#include <vector>

namespace KIV::Serial
{

using Core::Log;
using Core::String;
using Core::Type;
using Core::TypeIterator;

namespace
{

const char* CHANNEL = "kiv.serial";

// The view borrows the string's buffer, so the String must outlive it.
std::string_view View(const String& text)
{
    return std::string_view(text.CString(), text.Length());
}

const char* SourceOf(Core::Stream* stream)
{
    const String& url = stream->GetSourceURL().GetURL();
    return url.Empty() ? "(memory)" : url.CString();
}

// Accepts null so that the log calls can pass an iterator's type without checking it first.
const char* TypeNameOf(const Type* type)
{
    return type != nullptr ? type->GetName().CString() : "(none)";
}

// An array member's elements all sit on one iterator, which must not be taken for a class
// with bases: its type is the element type.
bool IsArrayWalk(TypeIterator* iterator)
{
    return dynamic_cast<Core::TypeClassBase::TypeIteratorMultiVariable*>(iterator) != nullptr;
}

// Only a class knows which names it has; containers and arrays take every element they are
// given, so an element they refuse is an element lost.
bool IsClassWalk(TypeIterator* iterator)
{
    return dynamic_cast<Core::TypeClassBase::TypeIteratorVariable*>(iterator) != nullptr;
}

// Releases the base iterators gathered by CollectBases on every way out of ReadMembers. The
// iterator the walk started from is not in here, since it belongs to the caller.
class Releaser
{
public:
    ~Releaser()
    {
        for (TypeIterator* iterator : iterators) {
            iterator->Release();
        }
    }
    std::vector<TypeIterator*> iterators;
};

void Indent(std::string& out, int depth)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Appends one element per member, then the members of the bases. On false the error is already
// logged and out may hold half an element, so callers must discard it.
bool WriteMembers(std::string& out, TypeIterator* iterator, int depth)
{
    // Bounds the recursion; data nested without end would otherwise exhaust the stack. ReadMembers
    // applies the same limit, also counting from 1.
    if (depth > XMLNode::MAX_DEPTH) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: members nested deeper than %d in '%s' cannot be written",
                     XMLNode::MAX_DEPTH, TypeNameOf(iterator->GetType()));
        return false;
    }
    // An empty name steps to the next member, whereas ReadMembers passes a name to find a
    // particular one.
    while (iterator->Next(String())) {
        const String name = iterator->GetName();
        if (name.Empty()) {
            Log::Message(CHANNEL, Log::Error, "SerialiserXML: a member of '%s' (type '%s') has no name to write",
                         TypeNameOf(iterator->GetType()), TypeNameOf(iterator->GetCurrentType()));
            return false;
        }
        // Only the tag is encoded. On reading, node names are compared with member names as they
        // come, so XMLNode has to supply them decoded.
        const std::string tag = XMLEscape::EncodeName(View(name));
        Indent(out, depth);
        out += '<';
        out += tag;
        out += '>';

        if (TypeIterator* child = iterator->CreateChildIterator()) {
            // The children go to a string of their own, so that an empty one gives <a></a> on one
            // line, while a filled one gets a line break and an indented closing tag.
            std::string inner;
            const bool written = WriteMembers(inner, child, depth + 1);
            // Released before the result is looked at, so the failure return does not leak it.
            child->Release();
            if (!written) {
                return false;
            }
            if (!inner.empty()) {
                out += '\n';
                out += inner;
                Indent(out, depth);
            }
        } else {
            // The value goes through memory first because its text must be escaped before it joins
            // the output.
            Core::StreamMemory value;
            if (!iterator->Serialise(&value)) {
                Log::Message(CHANNEL, Log::Error, "SerialiserXML: unable to write '%s' (type '%s') of '%s'",
                             name.CString(), TypeNameOf(iterator->GetCurrentType()), TypeNameOf(iterator->GetType()));
                return false;
            }
            out += XMLEscape::EscapeText(
                std::string_view(reinterpret_cast<const char*>(value.RawStream()), value.Length()));
        }
        out += "</";
        out += tag;
        out += ">\n";
    }

    if (IsArrayWalk(iterator)) {
        return true;
    }
    for (unsigned i = 0;; ++i) {
        TypeIterator* base = iterator->CreateBaseIterator(i);
        if (base == nullptr) {
            break;
        }
        // Same string and same depth: a base adds no element or indentation of its own.
        const bool written = WriteMembers(out, base, depth);
        base->Release();
        if (!written) {
            return false;
        }
    }
    return true;
}

// The iterator and the iterators of its bases (and theirs), in the order names are looked up.
void CollectBases(TypeIterator* iterator, Releaser& bases, std::vector<TypeIterator*>& lookup, int depth)
{
    // Depth here counts levels of inheritance from 0, not the nesting of elements.
    if (IsArrayWalk(iterator) || depth > XMLNode::MAX_DEPTH) {
        return;
    }
    for (unsigned i = 0;; ++i) {
        TypeIterator* base = iterator->CreateBaseIterator(i);
        if (base == nullptr) {
            return;
        }
        // One list releases, the other is searched. Going into each base before its next sibling
        // means that a class D with bases B (itself derived from A) and C is searched as D, B, A,
        // C, the order in which WriteMembers writes them.
        bases.iterators.push_back(base);
        lookup.push_back(base);
        CollectBases(base, bases, lookup, depth + 1);
    }
}

// The owner must already stand on the member, placed there by a successful Next in ReadMembers,
// because DeSerialise fills whatever member is current.
bool ReadValue(const XMLNode& node, TypeIterator* owner, const char* source)
{
    if (node.GetNumChildren() > 0) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: '%s' (type '%s') holds elements where a value belongs, on line %d of %s",
                     node.GetName().CString(), TypeNameOf(owner->GetCurrentType()), node.GetLine(), source);
        return false;
    }
    const String& text = node.GetText();
    // An empty element gives a stream of length 0; whether that is a valid value is left to the
    // member's type.
    Core::StreamMemory value(reinterpret_cast<const unsigned char*>(text.CString()), text.Length());
    if (!owner->DeSerialise(&value)) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: unable to read '%s' (type '%s') from \"%.64s\" on line %d of %s",
                     node.GetName().CString(), TypeNameOf(owner->GetCurrentType()), text.CString(), node.GetLine(),
                     source);
        return false;
    }
    return true;
}

// Goes through the document's elements rather than the type's members, so a class's elements may
// come in any order, and a member without an element is not visited.
bool ReadMembers(const XMLNode& node, TypeIterator* iterator, const char* source, int depth)
{
    if (depth > XMLNode::MAX_DEPTH) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: '%s' is nested deeper than %d, on line %d of %s",
                     node.GetName().CString(), XMLNode::MAX_DEPTH, node.GetLine(), source);
        return false;
    }
    Releaser bases;
    // The iterator itself comes first, so a class's own member is found before a base's member of
    // the same name.
    std::vector<TypeIterator*> lookup{iterator};
    CollectBases(iterator, bases, lookup, 0);
    const bool isClass = IsClassWalk(iterator);

    for (unsigned i = 0; i < node.GetNumChildren(); ++i) {
        const XMLNode& element = *node.GetChild(i);
        TypeIterator* owner = nullptr;
        for (TypeIterator* candidate : lookup) {
            // Next both tests the name and moves the candidate onto the member; the reading below
            // relies on that position.
            if (candidate->Next(element.GetName())) {
                owner = candidate;
                break;
            }
        }
        if (owner == nullptr) {
            if (isClass) {
                Log::Message(CHANNEL, Log::Warning, "SerialiserXML: '%s' has no member '%s'; skipped it on line %d of %s",
                             TypeNameOf(iterator->GetType()), element.GetName().CString(), element.GetLine(), source);
                // The element's whole subtree is passed over, since nothing descends into it.
                continue;
            }
            Log::Message(CHANNEL, Log::Error, "SerialiserXML: '%s' cannot take the element '%s' on line %d of %s",
                         TypeNameOf(iterator->GetType()), element.GetName().CString(), element.GetLine(), source);
            return false;
        }

        bool read = false;
        // The type decides, not the document: a member with a child iterator is read as nested
        // elements even if its node holds only text.
        if (TypeIterator* child = owner->CreateChildIterator()) {
            read = ReadMembers(element, child, source, depth + 1);
            child->Release();
        } else {
            read = ReadValue(element, owner, source);
        }
        if (!read) {
            return false;
        }
    }
    return true;
}

}

// Logs the failure itself, so the Read and Write templates just return on null.
const Type* SerialiserXML::TypeOf(const std::type_info& info)
{
    const Core::TypeInfo identity(info);
    const Type* type = Core::TypeRegistry::GetType(identity);
    if (type == nullptr) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: the type %s is not registered", identity.GetName());
    }
    return type;
}

bool SerialiserXML::WriteObject(Core::Stream* stream, const Type* type, const void* object)
{
    if (stream == nullptr || type == nullptr || object == nullptr) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: nothing to write (%s missing)",
                     stream == nullptr ? "stream" : type == nullptr ? "type" : "object");
        return false;
    }
    // The name becomes the root tag, which ReadObject later compares with the type's name.
    if (type->GetName().Empty()) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: a type without a name cannot be written");
        return false;
    }
    const std::string tag = XMLEscape::EncodeName(View(type->GetName()));
    std::string out = "<" + tag + ">";
    if (TypeIterator* iterator = type->CreateTypeIterator(object, false)) {
        std::string inner;
        // Members start at depth 1, two spaces in from the root tag, which is not indented.
        const bool written = WriteMembers(inner, iterator, 1);
        iterator->Release();
        if (!written) {
            return false;
        }
        if (!inner.empty()) {
            out += '\n';
            out += inner;
        }
    } else {
        // A type without an iterator is a single value, so its text sits directly inside the root
        // element.
        Core::StreamMemory value;
        if (!type->Serialise(&value, object)) {
            Log::Message(CHANNEL, Log::Error, "SerialiserXML: unable to write a value of type '%s'", type->GetName().CString());
            return false;
        }
        out += XMLEscape::EscapeText(std::string_view(reinterpret_cast<const char*>(value.RawStream()), value.Length()));
    }
    out += "</" + tag + ">\n";

    const unsigned written = stream->Write(out.data(), static_cast<unsigned>(out.size()));
    // Compared with the full size, not the narrowed one, so a text too long for an unsigned count
    // is reported as a failure. After a short write the stream may hold part of the text.
    if (written != out.size()) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: wrote %u of %u bytes of '%s' to %s", written,
                     static_cast<unsigned>(out.size()), type->GetName().CString(), SourceOf(stream));
        return false;
    }
    return true;
}

bool SerialiserXML::ReadObject(Core::Stream* stream, const Type* type, void* object)
{
    if (stream == nullptr || type == nullptr || object == nullptr) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: nothing to read (%s missing)",
                     stream == nullptr ? "stream" : type == nullptr ? "type" : "object");
        return false;
    }
    // The tree has to live until the call below returns, as the members are read from its nodes.
    const std::unique_ptr<XMLNode> root = XMLNode::Parse(stream);
    if (root == nullptr) {
        return false;  // logged by the parse
    }
    return ReadObject(*root, type, object, SourceOf(stream));
}

bool SerialiserXML::ReadObject(const XMLNode& root, const Type* type, void* object, const char* source)
{
    if (source == nullptr) {
        source = "(tree)";
    }
    // Checked here as well because callers holding a parsed tree enter at this overload directly.
    if (type == nullptr || object == nullptr) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: nothing to read %s into", source);
        return false;
    }
    // Comes before any member is touched, so a document for another type leaves the object as it
    // was.
    if (root.GetName() != type->GetName()) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: %s holds '%s', not '%s'", source, root.GetName().CString(),
                     type->GetName().CString());
        return false;
    }
    if (TypeIterator* iterator = type->CreateTypeIterator(object, true)) {
        const bool read = ReadMembers(root, iterator, source, 1);
        iterator->Release();
        return read;
    }
    // The same rule as in ReadValue, repeated because a root value has no owning iterator to read
    // through.
    if (root.GetNumChildren() > 0) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: '%s' holds elements where a value belongs, in %s",
                     type->GetName().CString(), source);
        return false;
    }
    const String& text = root.GetText();
    Core::StreamMemory value(reinterpret_cast<const unsigned char*>(text.CString()), text.Length());
    if (!type->DeSerialise(object, &value)) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: unable to read a '%s' from \"%.64s\" in %s",
                     type->GetName().CString(), text.CString(), source);
        return false;
    }
    return true;
}

bool SerialiserXML::WriteVariable(Core::Stream* stream, TypeIterator* iterator)
{
    if (stream == nullptr || iterator == nullptr) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: nothing to write (%s missing)",
                     stream == nullptr ? "stream" : "iterator");
        return false;
    }
    std::string out;
    // The text is complete before the stream sees it, so a member that fails to write leaves
    // nothing behind.
    if (!WriteMembers(out, iterator, 1)) {
        return false;
    }
    const unsigned written = stream->Write(out.data(), static_cast<unsigned>(out.size()));
    if (written != out.size()) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: wrote %u of %u bytes to %s", written,
                     static_cast<unsigned>(out.size()), SourceOf(stream));
        return false;
    }
    return true;
}

// Unlike ReadObject, does not check the node's own name; that is up to the caller, who chose the
// root element.
bool SerialiserXML::ReadVariable(const XMLNode& node, TypeIterator* iterator, const char* source)
{
    if (iterator == nullptr) {
        Log::Message(CHANNEL, Log::Error, "SerialiserXML: no iterator to read '%s' into", node.GetName().CString());
        return false;
    }
    return ReadMembers(node, iterator, source != nullptr ? source : "(tree)", 1);
}

}
