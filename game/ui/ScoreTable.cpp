// Checking the server's table and moving it into the game's document.
#include "game/ui/ScoreTable.h"

#include "game/ui/EventManager.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "core/Stream.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/MarkupParser.h"

#include <algorithm>
#include <vector>

using KIV::Core::String;

namespace
{

const char* const CHANNEL = "RELPRST";

// Elements of text and tables, none of which names a file, takes input or has an instancer
// of the game's: "link", "img", "style", "input", "button", "game" and the rest are refused.
const char* const ALLOWED_TAGS[] = {"pml", "head", "title", "body", "div", "p", "span", "strong", "em", "b", "i",
                                    "br", "h1", "h2", "h3", "table", "thead", "tbody", "tfoot", "tr", "th", "td",
                                    "ul", "ol", "li"};

bool IsAllowedTag(const std::string& tag)
{
    return std::find_if(std::begin(ALLOWED_TAGS), std::end(ALLOWED_TAGS),
                        [&](const char* allowed) { return tag == allowed; }) != std::end(ALLOWED_TAGS);
}

}

bool ScoreTable::Check(const std::string& pml, std::string& error)
{
    if (pml.size() > MAX_SIZE) {
        error = "larger than " + std::to_string(MAX_SIZE) + " bytes";
        return false;
    }
    Pelvar::Core::MarkupLimits limits;
    limits.maxSize = MAX_SIZE;
    limits.maxDepth = MAX_DEPTH;
    limits.maxNodes = MAX_NODES;
    limits.maxAttributes = 4;
    limits.maxAttributeSize = 256;
    Pelvar::Core::MarkupNode root;
    if (!Pelvar::Core::MarkupParser::Parse(pml.data(), pml.size(), root, error, limits)) {
        return false;
    }
    bool body = false;
    std::vector<const Pelvar::Core::MarkupNode*> pending{&root};
    while (!pending.empty()) {
        const Pelvar::Core::MarkupNode* node = pending.back();
        pending.pop_back();
        for (const Pelvar::Core::MarkupNode& child : node->children) {
            if (child.tag.empty()) {
                continue;  // text is shown as text
            }
            if (!IsAllowedTag(child.tag)) {
                error = "the element <" + child.tag + ">";
                return false;
            }
            // The body's own attributes stay behind with it; its id is allowed for servers
            // that name their document.
            const bool isBody = child.tag == "body";
            for (const auto& attribute : child.attributes) {
                if (attribute.first != "class" && !(isBody && attribute.first == "id")) {
                    error = "the attribute \"" + attribute.first + "\" of <" + child.tag + ">";
                    return false;
                }
            }
            body = body || child.tag == "body";
            pending.push_back(&child);
        }
    }
    if (!body) {
        error = "no <body>";
        return false;
    }
    return true;
}

bool ScoreTable::Show(KIV::Core::Stream* answer)
{
    std::string pml;
    char buffer[8192];
    while (unsigned count = answer->Read(buffer, sizeof(buffer))) {
        pml.append(buffer, count);
        if (pml.size() > MAX_SIZE) {
            break;  // Check refuses it
        }
    }
    std::string error;
    if (!Check(pml, error)) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning, "Score table: the server's answer was refused: %s.",
                                error.c_str());
        return false;
    }
    Pelvar::Core::Context* context = Pelvar::Core::GetContext(String("main"));
    if (!context) {
        return false;
    }
    // Built on its own, never shown: its listeners would be none anyway, and the game's
    // document gets only the elements, not the server's attributes of the body.
    auto table = KIV::Core::AdoptReference(context->LoadDocumentFromMemory(
        String(pml.data(), pml.data() + pml.size()), Pelvar::Core::Context::LOAD_NO_EVENT_ATTRIBUTES));
    if (!table) {
        return false;
    }
    Pelvar::Core::ElementDocument* frame = nullptr;
    Pelvar::Core::Element* slot = nullptr;
    if (EventManager::LoadDocument(String("high_scores"), true)) {
        frame = context->GetDocument(String("high_scores"));
        slot = frame ? frame->GetElementById(String("scores")) : nullptr;
    }
    if (slot) {
        while (table->GetNumChildren() > 0) {
            slot->AppendChild(table->GetChild(0));
        }
    } else {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Error, "Score table: data/high_scores.pml has no element \"scores\".");
        if (frame) {
            frame->Close();
        }
    }
    table->Close();
    return slot != nullptr;
}
