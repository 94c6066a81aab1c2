// The file-format base. The list itself is built by the library object (ImageLibrary.cpp).
#include "image/FileFormat.h"

namespace KIV::Image
{

FileFormat::FileFormat(const unsigned char* header, int headerLength)
    : header(header), headerLength(header ? headerLength : 0)
{
}

FileFormat::~FileFormat() = default;

}
