// Turns a parsed mark-up tree into elements, top-down: each element gets its attributes and
// its event-attribute listeners, then joins its parent (and so its document), and only then
// are its own children made.
#pragma once

#include "pelvar/core/Types.h"

#include <string>

namespace Pelvar::Core
{

class Context;
class Element;
class ElementDocument;
struct MarkupNode;

class DocumentBuilder
{
public:
    static void BuildChildren(Element* parent, const MarkupNode& node, bool eventAttributes);

    // A document from the root of a parse: an optional <pml>, then <head> and <body>.
    // Returns it with one reference, or null with error set.
    static ElementDocument* BuildDocument(Context* context, const MarkupNode& root, const String& sourceURL,
                                          int flags, std::string& error);
};

}
