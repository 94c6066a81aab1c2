// Test pictures written by ImageMagick: a test describes its pixels as a PAM file, asks
// `convert` to write it in some TGA flavour, and compares our decode with what it meant and
// with `convert`'s own decode of the same file.
#pragma once

#include "image/Bitmap.h"

#include "core/StreamMemory.h"
#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ImageTestFiles
{

using Bytes = std::vector<unsigned char>;

// One folder for the whole test program, removed with the files in it when the program ends.
inline std::string Folder()
{
    static const KIV::Core::Testing::TemporaryFolder folder("kiv-image");
    return folder.IsValid() ? folder.Path().string() + "/" : testing::TempDir();
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool Run(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// An RGBA picture of the given size as a PAM file, which ImageMagick reads exactly.
inline void WritePAM(const std::string& path, int width, int height, const Bytes& rgba)
{
    const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), rgba.begin(), rgba.end());
    WriteFile(path, bytes);
}

// ImageMagick's decode, top row first, four bytes a pixel. It keeps a TGA's rows in stored
// order and records the origin as the picture's orientation, which -auto-orient applies.
inline Bytes ConvertToRGBA(const std::string& path)
{
    const std::string raw = path + ".rgba";
    if (!Run("convert '" + path + "' -auto-orient -depth 8 'rgba:" + raw + "'")) {
        return {};
    }
    return ReadFile(raw);
}

// The bitmap's pixels widened to four bytes a pixel the way GL widens them on upload:
// grey spreads over red, green and blue, and a missing alpha is opaque.
inline Bytes ToRGBA(const KIV::Image::Bitmap& bitmap)
{
    using namespace KIV::Image;
    Bytes out;
    const int step = GetBytesPerPixel(bitmap.GetFormat());
    const unsigned count = static_cast<unsigned>(bitmap.GetDimensions().x * bitmap.GetDimensions().y);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* p = bitmap.GetData() + i * step;
        switch (bitmap.GetFormat()) {
        case FORMAT_R8G8B8A8: out.insert(out.end(), {p[0], p[1], p[2], p[3]}); break;
        case FORMAT_R8G8B8: out.insert(out.end(), {p[0], p[1], p[2], 255}); break;
        case FORMAT_L8: out.insert(out.end(), {p[0], p[0], p[0], 255}); break;
        case FORMAT_L8A8: out.insert(out.end(), {p[0], p[0], p[0], p[1]}); break;
        default: ADD_FAILURE() << "unexpected format " << bitmap.GetFormat(); return out;
        }
    }
    return out;
}

// A stream over a copy of the bytes, with one reference for the caller.
inline KIV::Core::StreamMemory* MakeStream(const Bytes& bytes)
{
    auto* stream = new KIV::Core::StreamMemory(static_cast<unsigned>(bytes.size() + 1));
    stream->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

}
