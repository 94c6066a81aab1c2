// An XML document as a tree: each element with its name, attributes, the text directly
// inside it and its child elements. Parse reads a stream with the core's XML reader and
// decodes names, references and entities, but not a CDATA section's content, which is text
// as it stands; Write escapes and indents, so that parsing what was written gives the same
// tree. Text is kept as written, white space included; the text of an element that has
// child elements is dropped on writing when it is only white space (it is the indentation).
//
//     std::unique_ptr<XMLNode> root = XMLNode::Parse(stream);  // null, with a logged line
//     if (const XMLNode* size = root->FindChild("size")) { ... size->GetText() ... }
#pragma once

#include "core/String.h"
#include "serial/Export.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KIV::Core
{
class Stream;
}

namespace KIV::Serial
{

class KIV_SERIAL_API XMLNode
{
public:
    // Documents nested deeper than this are refused: the tree, its writing and its reading
    // are recursive, and a file must not be able to exhaust the stack.
    static const int MAX_DEPTH = 256;

    explicit XMLNode(const Core::String& name, int line = 0);
    ~XMLNode();
    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;

    // One document from the stream (not owned), the stream left behind the root's end tag.
    // Null for malformed XML (the core's reader logs it), a bad reference or a document
    // deeper than MAX_DEPTH, each with a logged line naming the line and the stream's URL.
    static std::unique_ptr<XMLNode> Parse(Core::Stream* stream);

    // The tree as text, indented by depth. False when the stream takes fewer bytes than
    // given, or for an empty name or a tree deeper than MAX_DEPTH (with a logged line).
    bool Write(Core::Stream* stream) const;

    const Core::String& GetName() const;
    int GetLine() const;  // where the element starts in its document; 0 when built in code

    const Core::String& GetText() const;  // the pieces of text between its tags, joined
    void SetText(const Core::String& text);
    void AppendText(const char* text, unsigned length);

    // Attributes in the order set (a parsed element's in name order); setting an existing
    // name replaces its value. The index form needs index < GetNumAttributes().
    void SetAttribute(const Core::String& name, const Core::String& value);
    const Core::String* GetAttribute(const Core::String& name) const;  // null when absent
    unsigned GetNumAttributes() const;
    const std::pair<Core::String, Core::String>& GetAttribute(unsigned index) const;

    // Children in document order, owned by this node.
    XMLNode* AddChild(const Core::String& name, int line = 0);
    unsigned GetNumChildren() const;
    const XMLNode* GetChild(unsigned index) const;
    XMLNode* GetChild(unsigned index);
    const XMLNode* FindChild(const Core::String& name) const;  // the first of that name, or null

private:
    void WriteTo(std::string& out, int depth) const;
    bool CheckWritable(int depth) const;

    Core::String name;
    int line = 0;
    Core::String text;
    std::vector<std::pair<Core::String, Core::String>> attributes;
    std::vector<std::unique_ptr<XMLNode>> children;
};

}
