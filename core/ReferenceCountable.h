// The base of every shared object: a reference count with hooks for leaving and reaching
// zero, and a process-wide count of live objects for the leak report. What the last release
// does (delete itself, close a stream) is the derived class's choice in OnReferenceDeactivate.
// One object's references are taken and released on one thread at a time.
#pragma once

#include "core/Export.h"

namespace KIV::Core
{

class KIV_CORE_API ReferenceCountable
{
public:
    explicit ReferenceCountable(int initialCount = 1);
    ReferenceCountable(const ReferenceCountable& other);  // copies the source's count
    virtual ~ReferenceCountable();

    int GetReferenceCount() const;
    void AddReference();     // from 0 calls OnReferenceActivate
    void RemoveReference();  // from 1 calls OnReferenceDeactivate; no guard against underflow

    // Assignment leaves the target's own count alone.
    ReferenceCountable& operator=(const ReferenceCountable& other);

    // Logs "<n> object(s) still allocated." on "kiv.core" when objects are alive.
    static void DumpLeakReport();
    static int GetLiveObjectCount();

protected:
    virtual void OnReferenceActivate();
    virtual void OnReferenceDeactivate();

private:
    int referenceCount = 1;
};

// Inline: the UI library takes and releases references on every element it calls each frame.
inline void ReferenceCountable::AddReference()
{
    if (referenceCount++ == 0) {
        OnReferenceActivate();
    }
}

inline void ReferenceCountable::RemoveReference()
{
    if (referenceCount-- == 1) {
        OnReferenceDeactivate();
    }
}

// The base of the UI library's elements: a shared object with a script-object accessor.
class KIV_CORE_API ScriptInterface : public ReferenceCountable
{
public:
    ScriptInterface();
    ScriptInterface(const ScriptInterface& other);
    ScriptInterface& operator=(const ScriptInterface& other);

    virtual void* GetScriptObject() const;  // null: no script binding
};

}
