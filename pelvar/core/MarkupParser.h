// The PML reader: turns mark-up text into a tree of nodes (elements with attributes, and
// text) before any element is made, so a malformed document is refused whole and no element
// instancer ever sees half of it. Every limit is checked as the text is read: the reader
// never recurses and never reads past the given size. The format is described in
// pelvar/README.md.
#pragma once

#include "pelvar/core/Export.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Pelvar::Core
{

struct PELVAR_CORE_API MarkupNode
{
    std::string tag;   // lower case; empty for a text node and for the root of a parse
    std::string text;  // entities decoded, white space collapsed; text nodes only
    std::vector<std::pair<std::string, std::string>> attributes;  // in the order written
    std::vector<MarkupNode> children;

    bool IsText() const { return tag.empty() && children.empty() && !text.empty(); }
    const std::string* FindAttribute(const std::string& name) const;  // null when absent
    const MarkupNode* FindChild(const std::string& childTag) const;   // first with that tag
};

struct PELVAR_CORE_API MarkupLimits
{
    std::size_t maxSize = 1024 * 1024;        // bytes of mark-up
    int maxDepth = 64;                        // nesting of elements
    std::size_t maxNodes = 100000;            // elements and text nodes
    std::size_t maxAttributes = 64;           // per element
    std::size_t maxAttributeSize = 64 * 1024; // bytes of one attribute value
    std::size_t maxNameSize = 64;             // bytes of a tag or attribute name
};

class PELVAR_CORE_API MarkupParser
{
public:
    // Reads size bytes of mark-up into root's children. On failure returns false and error
    // holds "line <n>: <cause>"; root is then left empty.
    static bool Parse(const char* data, std::size_t size, MarkupNode& root, std::string& error,
                      const MarkupLimits& limits = MarkupLimits());

    // Elements that never have content: "<br>" and "<br/>" mean the same.
    static bool IsVoidTag(const std::string& tag);

    // Appends the text with &, <, > and the double quote written as entities.
    static void Escape(const std::string& text, std::string& out);

private:
    MarkupParser() = delete;
};

}
