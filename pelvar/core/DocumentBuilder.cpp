// Building documents from parsed mark-up, with the style sheets their heads name.
#include "pelvar/core/DocumentBuilder.h"

#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/ElementState.h"
#include "pelvar/core/EventListener.h"
#include "pelvar/core/Factory.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/Logging.h"
#include "pelvar/core/MarkupParser.h"
#include "pelvar/core/StyleSheet.h"

namespace Pelvar::Core
{

namespace
{

// Reads a whole file through the file interface, refusing more than limit bytes.
bool ReadFile(const std::string& path, std::size_t limit, std::string& out)
{
    FileInterface* files = GetFileInterface();
    if (files == nullptr) {
        return false;
    }
    FileHandle file = files->Open(String(path.c_str()));
    if (file == 0) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: cannot open '%s'", path.c_str());
        return false;
    }
    // Cleared only once the file is open. After a refusal for size it still holds the part already
    // read, so callers must look at the result before using it.
    out.clear();
    char buffer[4096];
    bool ok = true;
    while (true) {
        std::size_t count = files->Read(buffer, sizeof(buffer), file);
        if (count == 0) {
            break;
        }
        // Tested before the append, so the output never exceeds the limit. With the 1048576 bytes
        // used for style sheets, 256 full buffers of 4096 just fit, and one more byte is refused.
        if (out.size() + count > limit) {
            LogMessage(SystemInterface::LOG_WARNING, "Pelvar: '%s' is larger than %zu bytes", path.c_str(), limit);
            ok = false;
            break;
        }
        out.append(buffer, count);
    }
    // Both ways out of the loop arrive here, so the handle is closed after a refusal too.
    files->Close(file);
    return ok;
}

std::string DirectoryOf(const std::string& path)
{
    std::size_t slash = path.find_last_of("/\\");
    // Keeps the slash so that a file name can be appended directly: "ui/menu.pml" gives "ui/", and
    // "menu.pml" gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A link an untrusted document may follow: a plain relative path inside the tree.
bool IsPlainRelativePath(const std::string& path)
{
    // The ".." test looks at the whole string and not at path segments, so a name such as
    // "skin..old.pss" is refused as well.
    return !path.empty() && path[0] != '/' && path[0] != '\\' && path.find(':') == std::string::npos &&
           path.find('|') == std::string::npos && path.find("..") == std::string::npos;
}

void AddSheet(StyleSheet& sheet, const std::string& text, const std::string& where)
{
    // Parsed into a sheet of its own, so a text that fails to parse leaves the rules gathered so
    // far untouched. Warnings are only logged, and the sheet is still appended.
    StyleSheet parsed;
    std::string error;
    std::vector<std::string> warnings;
    if (!parsed.Parse(text.data(), text.size(), error, warnings)) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: style sheet %s ignored: %s", where.c_str(), error.c_str());
        return;
    }
    for (const std::string& warning : warnings) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: style sheet %s: %s", where.c_str(), warning.c_str());
    }
    sheet.Append(parsed);
}

}

// Turns the children of a node into elements under the parent, in mark-up order, calling itself
// once for each child element. The parent's own attributes are not handled here, which is why
// BuildDocument sets those of the body itself.
void DocumentBuilder::BuildChildren(Element* parent, const MarkupNode& node, bool eventAttributes)
{
    for (const MarkupNode& child : node.children) {
        // An empty tag marks a text node. Empty text makes no element.
        if (child.tag.empty()) {
            if (child.text.empty()) {
                continue;
            }
            // Adopt takes over the reference that new created, and it is dropped at the end of
            // this pass, leaving the element to its parent.
            KIV::Core::Reference<ElementText> text =
                KIV::Core::Reference<ElementText>::Adopt(new ElementText(String(child.text.c_str())));
            parent->AppendChild(text.Get());
            continue;
        }
        KIV::Core::Reference<Element> held =
            KIV::Core::Reference<Element>::Adopt(Factory::InstanceElement(String(child.tag.c_str())));
        Element* element = held.Get();
        for (const auto& attribute : child.attributes) {
            element->SetAttribute(String(attribute.first.c_str()), String(attribute.second.c_str()));
        }
        if (eventAttributes) {
            for (const auto& attribute : child.attributes) {
                // The event name is what follows "on": "onclick" listens for "click". A bare "on"
                // is skipped because no name would be left. The attribute has already been set as
                // an ordinary one above, whether or not it makes a listener.
                if (attribute.first.size() > 2 && attribute.first.compare(0, 2, "on") == 0) {
                    EventListener* listener = Factory::InstanceEventListener(String(attribute.second.c_str()));
                    if (listener != nullptr) {
                        element->AddEventListener(String(attribute.first.c_str() + 2), listener);
                    }
                }
            }
        }
        // Appended after its attributes and listeners are in place but before its own children, so
        // the tree grows from the top down.
        parent->AppendChild(element);
        BuildChildren(element, child, eventAttributes);
    }
}

// Builds the document in a fixed order: state, style sheet, body attributes, listeners, then
// children. It stores the context in the document but does not add the document to the context's
// list; that is left to the caller, who receives the reference made by new.
ElementDocument* DocumentBuilder::BuildDocument(Context* context, const MarkupNode& root, const String& sourceURL,
                                                int flags, std::string& error)
{
    // Head and body are looked for inside <pml> if there is one, otherwise directly under the
    // root.
    const MarkupNode* top = &root;
    if (const MarkupNode* pml = root.FindChild("pml")) {
        top = pml;
    }
    const MarkupNode* body = top->FindChild("body");
    // Tested before the document is created, so this failure leaves nothing to free.
    if (body == nullptr) {
        error = "no <body>";
        return nullptr;
    }
    bool trusted = (flags & Context::LOAD_NO_EVENT_ATTRIBUTES) == 0;
    ElementDocument* document = new ElementDocument("body");
    DocumentState& state = DocumentStateOf(document);
    // Filled in before any attribute, listener or child is added, so code that runs during the
    // build can already find the context and source.
    state.context = context;
    state.sourceURL = sourceURL;
    state.eventAttributes = trusted;

    StyleSheet sheet;
    if (const MarkupNode* head = top->FindChild("head")) {
        std::string base = DirectoryOf(std::string(sourceURL.CString(), sourceURL.Length()));
        for (const MarkupNode& item : head->children) {
            if (item.tag == "title") {
                std::string title;
                for (const MarkupNode& text : item.children) {
                    title += text.text;
                }
                // The pieces of text inside one <title> are joined. A second <title> replaces the
                // first.
                state.title = String(title.c_str());
            } else if (item.tag == "style") {
                for (const MarkupNode& text : item.children) {
                    AddSheet(sheet, text.text, "in <style>");
                }
            } else if (item.tag == "link") {
                const std::string* href = item.FindAttribute("href");
                if (href == nullptr || href->empty()) {
                    continue;
                }
                if (!trusted && !IsPlainRelativePath(*href)) {
                    LogMessage(SystemInterface::LOG_WARNING, "Pelvar: untrusted document may not link '%s'",
                               href->c_str());
                    continue;
                }
                bool absolute = (*href)[0] == '/' || href->find(':') != std::string::npos ||
                                href->find('|') != std::string::npos;
                // Only a relative link in a document loaded without LOAD_NO_EVENT_ATTRIBUTES is
                // joined to the document's directory. From "ui/menu.pml", the link "a.pss" then
                // opens "ui/a.pss"; with the flag it is opened as written, "a.pss".
                std::string path = absolute || !trusted ? *href : base + *href;
                std::string text;
                // A sheet that cannot be read is left out and the document is still built.
                if (ReadFile(path, 1024 * 1024, text)) {
                    AddSheet(sheet, text, "'" + path + "'");
                }
            }
        }
    }
    // Holds the <style> and <link> sheets in the order the head lists them, and is empty when
    // there are none. Set before the children exist.
    document->SetStyleSheet(sheet);

    // The document is itself the body element, so the attributes of <body> go straight onto it.
    for (const auto& attribute : body->attributes) {
        document->SetAttribute(String(attribute.first.c_str()), String(attribute.second.c_str()));
    }
    if (trusted) {
        for (const auto& attribute : body->attributes) {
            if (attribute.first.size() > 2 && attribute.first.compare(0, 2, "on") == 0) {
                EventListener* listener = Factory::InstanceEventListener(String(attribute.second.c_str()));
                if (listener != nullptr) {
                    document->AddEventListener(String(attribute.first.c_str() + 2), listener);
                }
            }
        }
    }
    BuildChildren(document, *body, trusted);
    return document;
}

}
