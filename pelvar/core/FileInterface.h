// How the library reads files: documents, linked style sheets and font faces all come
// through the host's file interface. The host owns it and keeps it alive until Shutdown.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

#include <cstddef>

namespace Pelvar::Core
{

class PELVAR_CORE_API FileInterface
{
public:
    virtual ~FileInterface();

    virtual FileHandle Open(const String& path) = 0;  // 0 when the file cannot be opened
    virtual void Close(FileHandle file) = 0;
    virtual std::size_t Read(void* buffer, std::size_t size, FileHandle file) = 0;  // bytes read
    virtual bool Seek(FileHandle file, long offset, int origin) = 0;  // origin 0 start, 1 here, 2 end
    virtual std::size_t Tell(FileHandle file) = 0;
};

}
