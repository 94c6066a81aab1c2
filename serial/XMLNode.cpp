/*
 * Reads an XML document into a tree of owned nodes and writes such a tree back as indented text.
 * Reading is driven by the core reader's callbacks: the builder keeps a stack of open elements,
 * hangs each new one under the top, and decodes names and references before they reach a node. The
 * first problem is recorded and turns the remaining callbacks into no-ops, and Parse checks for it
 * once the reader is done. Writing first checks the whole tree, then builds the complete text in
 * memory and hands it to the stream in one call. The same depth limit holds in both directions.
 */
#include "serial/XMLNode.h"

#include "core/Dictionary.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "core/Variant.h"
#include "core/XMLParser.h"
#include "serial/XMLEscape.h"

#include <algorithm>

namespace KIV::Serial
{

using Core::String;

namespace
{

const char* SourceOf(Core::Stream* stream)
{
    const String& url = stream->GetSourceURL().GetURL();
    return url.Empty() ? "(memory)" : url.CString();
}

bool IsBlank(const String& text)
{
    const char* c = text.CString();
    // Empty text counts as blank too, since all_of holds for an empty range.
    return std::all_of(c, c + text.Length(), [](char x) { return x == ' ' || x == '\t' || x == '\r' || x == '\n'; });
}

String ToString(const std::string& text)
{
    String out;
    out.Assign(text.data(), static_cast<unsigned>(text.size()));
    return out;
}

std::string_view View(const String& text)
{
    return std::string_view(text.CString(), text.Length());
}

// Builds the tree from the reader's events. The reader cannot be stopped from a callback, so
// after the first problem the builder only records it and ignores the rest.
class TreeBuilder : public Core::XMLParser
{
public:
    // Sections have to come through HandleCDATA; HandleData would decode an "&amp;" inside them.
    TreeBuilder() { SetCDATASectionsSeparate(true); }

    // Owns every node built so far; the pointers in open refer into this tree.
    std::unique_ptr<XMLNode> root;
    std::string problem;  // empty while the document is sound
    int problemLine = 0;

protected:
    void HandleElementStart(const String& name, const Core::Dictionary& attributes) override
    {
        if (!problem.empty()) {
            return;
        }
        // The stack is measured before the push, so 256 nested elements pass and the 257th is
        // refused. CheckWritable draws the line at the same place by counting the root as 1.
        if (static_cast<int>(open.size()) >= XMLNode::MAX_DEPTH) {
            Fail("elements nested deeper than " + std::to_string(XMLNode::MAX_DEPTH));
            return;
        }
        const String decoded = ToString(XMLEscape::DecodeName(View(name)));
        XMLNode* node = nullptr;
        if (open.empty()) {
            root = std::make_unique<XMLNode>(decoded, GetLineNumber());
            node = root.get();
        } else {
            node = open.back()->AddChild(decoded, GetLineNumber());
        }
        // Text and child elements that follow belong to this node until its end tag pops it.
        open.push_back(node);

        // The dictionary keeps no order; attributes are stored by name so that a tree reads
        // the same whichever way its file was written.
        std::vector<std::pair<String, String>> found;
        int position = 0;
        String key;
        Core::Variant* value = nullptr;
        while (attributes.Iterate(position, key, value)) {
            String raw;
            value->Get(raw);
            std::string text;
            std::string error;
            // The node is already in the tree when an attribute fails. That does no harm, as Parse
            // discards the whole tree once a problem is recorded.
            if (!XMLEscape::Unescape(View(raw), text, error)) {
                Fail(error + " in attribute '" + std::string(key.CString()) + "'");
                return;
            }
            found.emplace_back(ToString(XMLEscape::DecodeName(View(key))), ToString(text));
        }
        // Sorted by the bytes of the decoded names, so "Zeta" comes before "alpha".
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return std::string_view(a.first.CString()) < std::string_view(b.first.CString()); });
        for (const auto& attribute : found) {
            // Two written names that decode to the same one, such as "ab" and "a_x0062_", end up
            // as a single attribute.
            node->SetAttribute(attribute.first, attribute.second);
        }
    }

    void HandleElementEnd(const String&) override
    {
        // A refused start tag pushed nothing, so its end tag must not pop; the stack would drop an
        // element that is still open.
        if (problem.empty() && !open.empty()) {
            open.pop_back();
        }
    }

    void HandleData(const String& raw) override
    {
        // Text outside the root element has no node to go to and is dropped.
        if (!problem.empty() || open.empty()) {
            return;
        }
        std::string text;
        std::string error;
        // Each piece is decoded on its own, so a reference has to arrive whole within one call.
        if (!XMLEscape::Unescape(View(raw), text, error)) {
            Fail(error + " in the text of '" + std::string(open.back()->GetName().CString()) + "'");
            return;
        }
        open.back()->AppendText(text.data(), static_cast<unsigned>(text.size()));
    }

    // A section's content holds no references: "&amp;" in it is text.
    void HandleCDATA(const String& raw) override
    {
        if (problem.empty() && !open.empty()) {
            open.back()->AppendText(raw.CString(), raw.Length());
        }
    }

private:
    void Fail(const std::string& what)
    {
        // The callers return early once problem is set, so the first one is kept. The line is
        // taken now because the reader moves on.
        problem = what;
        problemLine = GetLineNumber();
    }

    // The path from the root to the innermost open element, not owned. The pointers stay good
    // while children are added, because a node's vector holds unique_ptrs and the nodes themselves
    // do not move.
    std::vector<XMLNode*> open;
};

void Indent(std::string& out, int depth)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}

XMLNode::XMLNode(const String& elementName, int elementLine) : name(elementName), line(elementLine)
{
}

XMLNode::~XMLNode() = default;

std::unique_ptr<XMLNode> XMLNode::Parse(Core::Stream* stream)
{
    if (stream == nullptr) {
        Core::Log::Message("kiv.serial", Core::Log::Error, "XML: no stream to read");
        return nullptr;
    }
    TreeBuilder builder;
    if (!builder.Parse(stream)) {
        return nullptr;  // the reader has logged where
    }
    // The reader can succeed on a document the builder refused, for instance one with an unknown
    // entity, so its result alone is not enough.
    if (!builder.problem.empty()) {
        Core::Log::Message("kiv.serial", Core::Log::Error, "XML: %s on line %d of %s.", builder.problem.c_str(),
                           builder.problemLine, SourceOf(stream));
        return nullptr;
    }
    if (builder.root == nullptr) {
        Core::Log::Message("kiv.serial", Core::Log::Error, "XML: no root element in %s.", SourceOf(stream));
        return nullptr;
    }
    // The move is needed: a member of a local object is not moved from implicitly, and unique_ptr
    // cannot be copied.
    return std::move(builder.root);
}

bool XMLNode::Write(Core::Stream* stream) const
{
    // The whole tree is checked before a byte goes out, so a refused tree leaves the stream
    // untouched. CheckWritable logs its own reason; only the null stream is reported here.
    if (stream == nullptr || !CheckWritable(1)) {
        if (stream == nullptr) {
            Core::Log::Message("kiv.serial", Core::Log::Error, "XML: no stream to write to");
        }
        return false;
    }
    std::string out;
    WriteTo(out, 0);
    const unsigned written = stream->Write(out.data(), static_cast<unsigned>(out.size()));
    // A short write is reported, but nothing here takes back the bytes the stream has already
    // accepted.
    if (written != out.size()) {
        Core::Log::Message("kiv.serial", Core::Log::Error, "XML: wrote %u of %u bytes of '%s' to %s", written,
                           static_cast<unsigned>(out.size()), name.CString(), SourceOf(stream));
        return false;
    }
    return true;
}

bool XMLNode::CheckWritable(int depth) const
{
    // Tested before going into the children, so the recursion ends one level past the limit
    // however deep the tree is.
    if (depth > MAX_DEPTH) {
        Core::Log::Message("kiv.serial", Core::Log::Error, "XML: elements nested deeper than %d cannot be written",
                           MAX_DEPTH);
        return false;
    }
    if (name.Empty()) {
        Core::Log::Message("kiv.serial", Core::Log::Error, "XML: an element without a name cannot be written");
        return false;
    }
    for (const auto& attribute : attributes) {
        if (attribute.first.Empty()) {
            Core::Log::Message("kiv.serial", Core::Log::Error, "XML: an attribute of '%s' has no name", name.CString());
            return false;
        }
    }
    // Stops at the first child that fails, so one refused tree logs one line. A node without
    // children passes.
    return std::all_of(children.begin(), children.end(),
                       [depth](const std::unique_ptr<XMLNode>& child) { return child->CheckWritable(depth + 1); });
}

void XMLNode::WriteTo(std::string& out, int depth) const
{
    const std::string tag = XMLEscape::EncodeName(View(name));
    Indent(out, depth);
    out += '<';
    out += tag;
    for (const auto& attribute : attributes) {
        out += ' ';
        out += XMLEscape::EncodeName(View(attribute.first));
        out += "=\"";
        out += XMLEscape::EscapeAttribute(View(attribute.second));
        out += '"';
    }
    out += '>';
    // A leaf's text stands directly between its tags, because added line breaks or indentation
    // would be read back as part of the value. An empty leaf comes out as "<x></x>".
    if (children.empty()) {
        out += XMLEscape::EscapeText(View(text));
    } else {
        // A parsed parent's text includes the indentation around its children; writing it again
        // would add more white space on each round trip. Other text goes ahead of all the
        // children, since a node does not record where its pieces stood between them.
        if (!IsBlank(text)) {
            out += XMLEscape::EscapeText(View(text));
        }
        out += '\n';
        for (const std::unique_ptr<XMLNode>& child : children) {
            child->WriteTo(out, depth + 1);
        }
        Indent(out, depth);
    }
    out += "</";
    out += tag;
    out += ">\n";
}

const String& XMLNode::GetName() const
{
    return name;
}

int XMLNode::GetLine() const
{
    return line;
}

const String& XMLNode::GetText() const
{
    return text;
}

void XMLNode::SetText(const String& value)
{
    text = value;
}

void XMLNode::AppendText(const char* value, unsigned length)
{
    text.Append(value, length);
}

void XMLNode::SetAttribute(const String& attributeName, const String& value)
{
    // A linear search that replaces in place, so an attribute keeps its position when its value
    // changes.
    for (auto& attribute : attributes) {
        if (attribute.first == attributeName) {
            attribute.second = value;
            return;
        }
    }
    attributes.emplace_back(attributeName, value);
}

const String* XMLNode::GetAttribute(const String& attributeName) const
{
    for (const auto& attribute : attributes) {
        if (attribute.first == attributeName) {
            // Points into the vector, so adding another attribute may leave the pointer dangling.
            return &attribute.second;
        }
    }
    return nullptr;
}

unsigned XMLNode::GetNumAttributes() const
{
    return static_cast<unsigned>(attributes.size());
}

const std::pair<String, String>& XMLNode::GetAttribute(unsigned index) const
{
    return attributes[index];
}

// The returned pointer stays valid as more children are added, for as long as this node lives;
// TreeBuilder relies on that. Depth is not checked here, so a tree built in code that is too deep
// is refused only by Write.
XMLNode* XMLNode::AddChild(const String& childName, int childLine)
{
    children.push_back(std::make_unique<XMLNode>(childName, childLine));
    return children.back().get();
}

unsigned XMLNode::GetNumChildren() const
{
    return static_cast<unsigned>(children.size());
}

const XMLNode* XMLNode::GetChild(unsigned index) const
{
    return index < children.size() ? children[index].get() : nullptr;
}

XMLNode* XMLNode::GetChild(unsigned index)
{
    return index < children.size() ? children[index].get() : nullptr;
}

// Looks at direct children only and compares decoded names, so "unsigned int" is found by that
// name and not by its escaped form.
const XMLNode* XMLNode::FindChild(const String& childName) const
{
    for (const std::unique_ptr<XMLNode>& child : children) {
        if (child->name == childName) {
            return child.get();
        }
    }
    return nullptr;
}

}
