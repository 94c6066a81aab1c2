// The PML reader. One pass over the bytes with an explicit stack of open elements, so deep or
// hostile input costs memory bounded by the limits and never stack depth.
#include "pelvar/core/MarkupParser.h"

#include "pelvar/core/TextUtilities.h"

#include "core/Math.h"

#include <cstring>

namespace Pelvar::Core
{

// Names are compared byte for byte and the reader stores them in lower case, so a parsed attribute
// must be asked for in lower case. The pointer leads into attributes and holds only until that
// list changes.
const std::string* MarkupNode::FindAttribute(const std::string& name) const
{
    for (const auto& attribute : attributes) {
        if (attribute.first == name) {
            return &attribute.second;
        }
    }
    return nullptr;
}

// Searches direct children only, not deeper levels. The pointer stops being valid once children
// grows or is cleared.
const MarkupNode* MarkupNode::FindChild(const std::string& childTag) const
{
    for (const MarkupNode& child : children) {
        if (child.tag == childTag) {
            return &child;
        }
    }
    return nullptr;
}

// Expects a lower-case tag, as ReadName produces. ReadOpenTag keeps these elements off the stack
// and ReadCloseTag ignores their closing tags; both must use the same list or the stack would go
// out of step.
bool MarkupParser::IsVoidTag(const std::string& tag)
{
    return tag == "br" || tag == "input" || tag == "link" || tag == "img" || tag == "meta";
}

// Works character by character without recognising existing entities, so "&lt;" becomes
// "&amp;lt;". The single quote is left as it is, so an escaped attribute value belongs between
// double quotes. text and out must be different strings, since out grows while text is walked.
void MarkupParser::Escape(const std::string& text, std::string& out)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
}

namespace
{

// ASCII white space only: the two bytes that "&nbsp;" decodes to do not match, so such blanks
// survive the collapsing in ReadText.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Also decides whether a '<' opens a tag: in "a < b" or "<3" the next character is no name start,
// so the '<' stays text.
bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '.';
}

// Holds the state of one parse. Run looks at the next characters and hands over to the method for
// text, a comment, a declaration or a tag; these move position through Advance and put nodes under
// the innermost open element. A method that returns false has normally left its cause in message,
// which Run copies out.
class Reader
{
public:
    Reader(const char* data, std::size_t size, const MarkupLimits& limits)
        : data(data), size(size), limits(limits)
    {
    }

    bool Run(MarkupNode& root, std::string& error);

private:
    bool Fail(const char* cause, const std::string& detail = std::string());
    bool AtEnd() const { return position >= size; }
    // Gives '\0' past the end, so tests such as Peek() != '>' need no bounds check of their own. A
    // zero byte in the input looks the same, which is why loops ask AtEnd as well.
    char Peek(std::size_t ahead = 0) const { return position + ahead < size ? data[position + ahead] : '\0'; }
    bool StartsWith(const char* text) const;
    void Advance(std::size_t count = 1);
    void SkipSpace();
    bool ReadName(std::string& name);
    bool ReadOpenTag(std::vector<MarkupNode*>& open);
    bool ReadCloseTag(std::vector<MarkupNode*>& open);
    bool ReadRawText(MarkupNode& element);
    bool SkipUntil(const char* terminator, const char* what);
    void ReadText(MarkupNode& parent);
    void DecodeEntity(std::string& out);
    bool AddNode();

    const char* data;
    std::size_t size;
    // A reference, not a copy: the limits must outlive the reader. The default argument of Parse
    // does, as it lives until the call is over.
    const MarkupLimits& limits;
    std::size_t position = 0;
    int line = 1;
    std::size_t nodes = 0;
    std::string message;
};

// Returns false so that callers can write return Fail(...). The line is the one reached when the
// fault is noticed: for an unclosed element that is the end of the input, not its opening tag.
bool Reader::Fail(const char* cause, const std::string& detail)
{
    message = "line " + std::to_string(line) + ": " + cause;
    if (!detail.empty()) {
        message += " " + detail;
    }
    return false;
}

bool Reader::StartsWith(const char* text) const
{
    std::size_t length = std::strlen(text);
    // The length is tested first, so memcmp never reads beyond the data.
    return position + length <= size && std::memcmp(data + position, text, length) == 0;
}

// The only place that moves position, so line stays right as long as nothing else changes it.
// Stops at the end even when count asks for more.
void Reader::Advance(std::size_t count)
{
    for (std::size_t i = 0; i < count && position < size; ++i) {
        if (data[position] == '\n') {
            ++line;
        }
        ++position;
    }
}

void Reader::SkipSpace()
{
    while (!AtEnd() && IsSpace(Peek())) {
        Advance();
    }
}

// Returns false in two ways: silently when no name starts here, or with message set when the name
// is too long. Callers therefore test message.empty() before they add a cause of their own, which
// would otherwise hide the more exact one.
bool Reader::ReadName(std::string& name)
{
    name.clear();
    if (!IsNameStart(Peek())) {
        return false;
    }
    while (!AtEnd() && IsNameChar(Peek())) {
        if (name.size() >= limits.maxNameSize) {
            return Fail("name longer than", std::to_string(limits.maxNameSize) + " bytes");
        }
        char c = Peek();
        name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        Advance();
    }
    return true;
}

bool Reader::AddNode()
{
    if (++nodes > limits.maxNodes) {
        return Fail("more than", std::to_string(limits.maxNodes) + " nodes");
    }
    return true;
}

void Reader::DecodeEntity(std::string& out)
{
    // At '&'. An unknown or unterminated entity is kept as a literal ampersand.
    static const struct
    {
        const char* name;
        const char* text;
    } named[] = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    std::size_t end = position + 1;
    // At most ten characters may stand between '&' and ';', so a lone ampersand costs a short look
    // ahead rather than a scan of the remaining text.
    while (end < size && end - position <= 10 && data[end] != ';' && !IsSpace(data[end]) && data[end] != '&' &&
           data[end] != '<') {
        ++end;
    }
    if (end >= size || data[end] != ';') {
        out += '&';
        Advance();
        return;
    }
    std::string name(data + position + 1, end - position - 1);
    if (name.size() >= 2 && name[0] == '#') {
        unsigned long code = 0;
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::size_t digits = 0;
        bool valid = true;
        // "&#65;" starts at index 1 and gives 6 * 10 + 5 = 65; "&#x41;" starts at index 2 and
        // gives 4 * 16 + 1 = 65.
        for (std::size_t i = hex ? 2 : 1; i < name.size(); ++i, ++digits) {
            const char c = name[i];
            const int value = hex ? KIV::Core::Math::HexToDecimal(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            // Tested before the multiplication, so code is at most 0x10FFFF when it grows and the
            // result still fits in 32 bits however many digits follow.
            if (value < 0 || code > 0x10FFFF) {
                valid = false;
                break;
            }
            code = code * (hex ? 16 : 10) + value;
        }
        if (valid && digits > 0) {
            // Text is held as 16-bit characters: anything the glyph path cannot show becomes
            // the replacement character rather than vanishing silently.
            if (code == 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                // "&#x1F600;" is above 0xFFFF and so ends up here, as do zero and the surrogate
                // range, which stands for no character by itself.
                code = 0xFFFD;
            }
            AppendUTF8(out, static_cast<unsigned>(code));
            Advance(end - position + 1);
            return;
        }
    } else {
        for (const auto& entity : named) {
            if (name == entity.name) {
                out += entity.text;
                Advance(end - position + 1);
                return;
            }
        }
    }
    // Only the ampersand is consumed; the characters after it are then read as ordinary text, so
    // "&foo;" comes out unchanged.
    out += '&';
    Advance();
}

void Reader::ReadText(MarkupNode& parent)
{
    // Runs of white space become one blank, as in running text.
    std::string text;
    while (!AtEnd()) {
        char c = Peek();
        // These are the same follow-up characters that Run treats as mark-up. If the two tests
        // differed, Run could hand over a '<' that is refused here, and the loop would make no
        // progress.
        if (c == '<' && (IsNameStart(Peek(1)) || Peek(1) == '/' || Peek(1) == '!' || Peek(1) == '?')) {
            break;
        }
        if (IsSpace(c)) {
            if (text.empty() || text.back() != ' ') {
                text += ' ';
            }
            Advance();
        } else if (c == '&') {
            DecodeEntity(text);
        } else {
            text += c;
            Advance();
        }
    }
    if (text.empty()) {
        return;
    }
    // Adjacent text (split by a comment) joins the previous text node.
    if (!parent.children.empty() && parent.children.back().IsText()) {
        std::string& previous = parent.children.back().text;
        // "a <!-- x --> b" arrives as "a " and " b"; dropping one blank gives "a b". back() is
        // valid because IsText requires a text that is not empty.
        if (previous.back() == ' ' && text.front() == ' ') {
            text.erase(0, 1);
        }
        previous += text;
        return;
    }
    MarkupNode node;
    node.text = std::move(text);
    parent.children.push_back(std::move(node));
}

bool Reader::SkipUntil(const char* terminator, const char* what)
{
    while (!AtEnd()) {
        // The search begins at the opening characters themselves, so "<!-->" already counts as a
        // whole comment.
        if (StartsWith(terminator)) {
            Advance(std::strlen(terminator));
            return true;
        }
        Advance();
    }
    return Fail("unterminated", what);
}

// Entities and white space are left untouched here, and a '<' inside the content opens no element.
// The closing tag is consumed too, so the element never goes on the stack of open ones.
bool Reader::ReadRawText(MarkupNode& element)
{
    // Style content is taken as it stands up to its closing tag.
    std::string closing = "</" + element.tag;
    std::size_t start = position;
    while (!AtEnd()) {
        if (Peek() == '<' && Peek(1) == '/') {
            bool match = position + closing.size() <= size;
            // Starts at 2 because "</" has just been matched. The input is lowered for the
            // comparison since element.tag is in lower case: "</STYLE>" closes "<style>".
            for (std::size_t i = 2; match && i < closing.size(); ++i) {
                char c = data[position + i];
                c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
                match = c == closing[i];
            }
            if (match) {
                MarkupNode text;
                text.text.assign(data + start, position - start);
                if (!text.text.empty()) {
                    if (!AddNode()) {
                        return false;
                    }
                    element.children.push_back(std::move(text));
                }
                Advance(closing.size());
                SkipSpace();
                if (Peek() != '>') {
                    return Fail("malformed closing tag of", "<" + element.tag + ">");
                }
                Advance();
                return true;
            }
        }
        Advance();
    }
    return Fail("element not closed:", "<" + element.tag + ">");
}

bool Reader::ReadOpenTag(std::vector<MarkupNode*>& open)
{
    Advance();  // '<'
    MarkupNode element;
    if (!ReadName(element.tag)) {
        return message.empty() ? Fail("bad tag name") : false;
    }
    bool spaceBefore = false;
    while (true) {
        // White space after an attribute name is already skipped in the search for '=', so
        // spaceBefore carries it over: in "<input a b>" the blank before b still counts. In
        // a="1"b="2" there is none, and the tag is refused.
        bool hadSpace = spaceBefore || IsSpace(Peek());
        spaceBefore = false;
        SkipSpace();
        if (AtEnd()) {
            return Fail("unterminated tag", "<" + element.tag);
        }
        if (Peek() == '>' || (Peek() == '/' && Peek(1) == '>')) {
            break;
        }
        if (!hadSpace) {
            return Fail("expected a blank before the attribute in", "<" + element.tag + ">");
        }
        std::string name;
        if (!ReadName(name)) {
            return message.empty() ? Fail("bad attribute name in", "<" + element.tag + ">") : false;
        }
        std::string value;
        spaceBefore = IsSpace(Peek());
        SkipSpace();
        if (Peek() == '=') {
            // A blank before '=' belongs to this attribute and must not pass for the one that
            // separates it from the next.
            spaceBefore = false;
            Advance();
            SkipSpace();
            char quote = Peek();
            if (quote == '"' || quote == '\'') {
                Advance();
                while (!AtEnd() && Peek() != quote) {
                    if (Peek() == '&') {
                        DecodeEntity(value);
                    } else {
                        value += Peek();
                        Advance();
                    }
                    if (value.size() > limits.maxAttributeSize) {
                        return Fail("attribute value longer than", std::to_string(limits.maxAttributeSize) + " bytes");
                    }
                }
                if (AtEnd()) {
                    return Fail("unterminated attribute value in", "<" + element.tag + ">");
                }
                Advance();
            } else {
                // An unquoted value keeps a single '/', as in src=a/b, but ends before "/>".
                // Entities are not decoded in this form.
                while (!AtEnd() && !IsSpace(Peek()) && Peek() != '>' && !(Peek() == '/' && Peek(1) == '>') &&
                       Peek() != '"' && Peek() != '\'' && Peek() != '<') {
                    value += Peek();
                    Advance();
                    if (value.size() > limits.maxAttributeSize) {
                        return Fail("attribute value longer than", std::to_string(limits.maxAttributeSize) + " bytes");
                    }
                }
                // Only the unquoted form must have content: a="" is accepted, and a name without
                // '=' gets an empty value.
                if (value.empty()) {
                    return Fail("missing attribute value in", "<" + element.tag + ">");
                }
            }
        }
        // The first of two attributes with the same name wins. The later one is still read and
        // checked, then dropped without counting towards maxAttributes.
        if (element.FindAttribute(name) == nullptr) {
            if (element.attributes.size() >= limits.maxAttributes) {
                return Fail("more than", std::to_string(limits.maxAttributes) + " attributes in <" + element.tag + ">");
            }
            element.attributes.emplace_back(std::move(name), std::move(value));
        }
    }
    bool selfClosing = Peek() == '/';
    Advance(selfClosing ? 2 : 1);
    if (!AddNode()) {
        return false;
    }
    // open also holds the root, so with maxDepth 64 the size is 65 once 64 elements are open, and
    // one more is refused, even a void one.
    if (open.size() > static_cast<std::size_t>(limits.maxDepth)) {
        return Fail("elements nested deeper than", std::to_string(limits.maxDepth));
    }
    MarkupNode* parent = open.back();
    parent->children.push_back(std::move(element));
    // Pointers into the children vectors stay valid because only the innermost open element gains
    // children. Growing its vector may move closed siblings, but no element that is still on the
    // stack.
    MarkupNode* added = &parent->children.back();
    if (selfClosing || MarkupParser::IsVoidTag(added->tag)) {
        return true;
    }
    if (added->tag == "style") {
        return ReadRawText(*added);
    }
    open.push_back(added);
    return true;
}

bool Reader::ReadCloseTag(std::vector<MarkupNode*>& open)
{
    Advance(2);  // "</"
    std::string name;
    if (!ReadName(name)) {
        return message.empty() ? Fail("bad closing tag") : false;
    }
    SkipSpace();
    if (Peek() != '>') {
        return Fail("unterminated closing tag", "</" + name);
    }
    Advance();
    if (MarkupParser::IsVoidTag(name)) {
        return true;
    }
    // The root is the bottom entry and must stay, as Run uses open.back() without checking for an
    // empty stack.
    if (open.size() <= 1) {
        return Fail("closing tag without an open element:", "</" + name + ">");
    }
    if (open.back()->tag != name) {
        return Fail("mismatched closing tag:", "</" + name + "> closes <" + open.back()->tag + ">");
    }
    open.pop_back();
    return true;
}

bool Reader::Run(MarkupNode& root, std::string& error)
{
    if (size > limits.maxSize) {
        error = "document of " + std::to_string(size) + " bytes is larger than the limit of " +
                std::to_string(limits.maxSize);
        return false;
    }
    std::vector<MarkupNode*> open{&root};
    bool ok = true;
    // A leading byte-order mark is not text.
    if (StartsWith("\xEF\xBB\xBF")) {
        Advance(3);
    }
    while (ok && !AtEnd()) {
        if (Peek() != '<') {
            ReadText(*open.back());
            // A run that ReadText joined to an earlier text node is counted here as well.
            if (open.back()->children.size() > 0 && open.back()->children.back().IsText() &&
                !(ok = AddNode())) {
                break;
            }
            continue;
        }
        // Must come before the "<!" test, which matches comments too and would end them at the
        // first '>' inside.
        if (StartsWith("<!--")) {
            ok = SkipUntil("-->", "comment");
        } else if (StartsWith("<!") || StartsWith("<?")) {
            ok = SkipUntil(">", "declaration");
        } else if (Peek(1) == '/') {
            ok = ReadCloseTag(open);
        } else if (IsNameStart(Peek(1))) {
            ok = ReadOpenTag(open);
        } else {
            ReadText(*open.back());
        }
    }
    if (ok && open.size() > 1) {
        ok = Fail("element not closed:", "<" + open.back()->tag + ">");
    }
    if (!ok) {
        error = message;
        root.children.clear();
    }
    return ok;
}

}

// Old children are cleared first, so a root can be used again; its tag, text and attributes are
// not touched.
bool MarkupParser::Parse(const char* data, std::size_t size, MarkupNode& root, std::string& error,
                         const MarkupLimits& limits)
{
    root.children.clear();
    Reader reader(data, size, limits);
    return reader.Run(root, error);
}

}
