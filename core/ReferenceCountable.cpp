// Reference counting and the live-object counter.
#include "core/ReferenceCountable.h"

#include "core/Log.h"

#include <atomic>  // Required for: std::atomic, objects are made and destroyed on several threads

namespace KIV::Core
{

namespace
{

// Shared by the whole process and changed only by the constructors and the destructor below, so it
// counts objects and not the references held on them.
std::atomic<int> liveObjects{0};

}

ReferenceCountable::ReferenceCountable(int initialCount) : referenceCount(initialCount)
{
    ++liveObjects;
}

// A copy made from an object with a count of 3 also starts at 3, so it takes three RemoveReference
// calls before OnReferenceDeactivate runs on it.
ReferenceCountable::ReferenceCountable(const ReferenceCountable& other) : referenceCount(other.referenceCount)
{
    ++liveObjects;
}

ReferenceCountable::~ReferenceCountable()
{
    --liveObjects;
}

int ReferenceCountable::GetReferenceCount() const
{
    return referenceCount;
}

// The count tells how many holders this object has, which new contents do not change; taking over
// the other's count would put later releases out of step with those holders.
ReferenceCountable& ReferenceCountable::operator=(const ReferenceCountable&)
{
    return *this;
}

void ReferenceCountable::DumpLeakReport()
{
    // Read once, so that the test, the number logged and the choice of singular or plural agree
    // even while other threads make or destroy objects.
    int count = liveObjects.load();
    if (count > 0) {
        Log::Message("kiv.core", Log::Warning, "%d %s still allocated.", count, count == 1 ? "object" : "objects");
    }
}

int ReferenceCountable::GetLiveObjectCount()
{
    return liveObjects.load();
}

void ReferenceCountable::OnReferenceActivate()
{
}

// Reaching zero frees nothing at this level; a derived class that wants to be deleted then has to
// override this, as Stream does.
void ReferenceCountable::OnReferenceDeactivate()
{
}

ScriptInterface::ScriptInterface() : ReferenceCountable(1)
{
}

ScriptInterface::ScriptInterface(const ScriptInterface& other) : ReferenceCountable(other)
{
}

ScriptInterface& ScriptInterface::operator=(const ScriptInterface& other)
{
    ReferenceCountable::operator=(other);
    return *this;
}

void* ScriptInterface::GetScriptObject() const
{
    return nullptr;
}

}
