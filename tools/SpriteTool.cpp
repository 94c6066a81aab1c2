// Turns a sprite source, text pixel art with a palette, into an uncompressed 32-bit TGA
// (image type 2, BGRA, no colour map, no id, bottom row first as TGA's default origin).
// Runs at build time: SpriteTool <source.txt> <output.tga>
//
// Source format, one statement a line; "#" starts a comment line:
//     palette            the colour table follows: "<char> <RRGGBB>" or "<char> <RRGGBBAA>"
//     pixels             the rows follow, top row first, each as wide as the first, each
//                        character a palette entry
// A malformed source gives a message naming the line and exit status 1, and no output.
#include "core/Math.h"  // Required for: Math::HexToDecimal, inline: the tool links nothing of the engine

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

struct Colour
{
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool defined = false;
};

bool ParseHex(const std::string& text, Colour& out)
{
    if (text.size() != 6 && text.size() != 8) {
        return false;
    }
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const int digit = KIV::Core::Math::HexToDecimal(text[j]);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + digit;
        }
        bytes[i / 2] = static_cast<std::uint8_t>(value);
    }
    out.r = bytes[0];
    out.g = bytes[1];
    out.b = bytes[2];
    out.a = bytes[3];
    out.defined = true;
    return true;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

int Fail(const char* source, int line, const std::string& cause)
{
    std::fprintf(stderr, "SpriteTool: %s:%d: %s\n", source, line, cause.c_str());
    return 1;
}

void PutLittle16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: SpriteTool <source.txt> <output.tga>\n");
        return 2;
    }
    const char* source = argv[1];
    std::ifstream in(source);
    if (!in) {
        return Fail(source, 0, "cannot open the source");
    }

    Colour palette[256];
    std::vector<std::string> rows;
    enum class Section { None, Palette, Pixels } section = Section::None;
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line == "palette") {
            section = Section::Palette;
            continue;
        }
        if (line == "pixels") {
            section = Section::Pixels;
            continue;
        }
        if (section == Section::Palette) {
            // The key is the line's first character, so "." or "#" can be palette entries
            // only when written before any blank; "#" lines are comments, so it cannot.
            const unsigned char key = static_cast<unsigned char>(line[0]);
            if (line.size() < 3 || !std::isspace(static_cast<unsigned char>(line[1]))) {
                return Fail(source, lineNumber, "a palette entry is \"<char> <RRGGBB[AA]>\"");
            }
            if (palette[key].defined) {
                return Fail(source, lineNumber, std::string("palette entry '") + line[0] + "' given twice");
            }
            if (!ParseHex(Trim(line.substr(2)), palette[key])) {
                return Fail(source, lineNumber, "the colour is not RRGGBB or RRGGBBAA hex");
            }
            continue;
        }
        if (section == Section::Pixels) {
            if (!rows.empty() && line.size() != rows.front().size()) {
                return Fail(source, lineNumber, "the row is " + std::to_string(line.size()) + " wide, the first " +
                                                    std::to_string(rows.front().size()));
            }
            for (char c : line) {
                if (!palette[static_cast<unsigned char>(c)].defined) {
                    return Fail(source, lineNumber, std::string("'") + c + "' is not in the palette");
                }
            }
            rows.push_back(line);
            continue;
        }
        return Fail(source, lineNumber, "expected \"palette\" or \"pixels\"");
    }
    if (rows.empty()) {
        return Fail(source, lineNumber, "no pixel rows");
    }
    const size_t width = rows.front().size();
    const size_t height = rows.size();
    if (width > 65535 || height > 65535) {
        return Fail(source, lineNumber, "the image is larger than a TGA can hold");
    }

    std::vector<std::uint8_t> out;
    out.reserve(18 + width * height * 4);
    out.push_back(0);     // no image id
    out.push_back(0);     // no colour map
    out.push_back(2);     // uncompressed true colour
    for (int i = 0; i < 5; ++i) {
        out.push_back(0); // colour map fields: none
    }
    PutLittle16(out, 0);  // x origin
    PutLittle16(out, 0);  // y origin
    PutLittle16(out, static_cast<unsigned>(width));
    PutLittle16(out, static_cast<unsigned>(height));
    out.push_back(32);    // bits per pixel
    out.push_back(8);     // 8 alpha bits, origin at the bottom left
    for (size_t y = height; y-- > 0;) {
        for (char c : rows[y]) {
            const Colour& colour = palette[static_cast<unsigned char>(c)];
            out.push_back(colour.b);
            out.push_back(colour.g);
            out.push_back(colour.r);
            out.push_back(colour.a);
        }
    }

    const std::string target = argv[2];
    const std::string temporary = target + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        return Fail(source, 0, "cannot write " + temporary);
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Fail(source, 0, "cannot write " + target);
    }
    return 0;
}
