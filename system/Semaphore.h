// A counting semaphore (maximum count 2147483647). Unlike a mutex it has no owner: one
// thread may take it and another give it back, which the reader/writer lock relies on.
#pragma once

#include "system/Export.h"

namespace KIV::System
{

class KIV_SYSTEM_API Semaphore
{
public:
    explicit Semaphore(int initial = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal(int count);  // raises the count by count
    bool Wait();             // takes one, waiting without time limit; true when it did

private:
    void* handle = nullptr;  // the platform semaphore, null when creation failed
};

}
