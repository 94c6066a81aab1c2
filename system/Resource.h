// Shared assets named by URL: textures, effects, meshes, bitmaps, sounds. A resource is
// reference counted and deletes itself when its last reference goes; resources requested
// through the ResourceManager are shared by URL while any reference is held.
#pragma once

#include "system/Export.h"

#include "core/ReferenceCountable.h"
#include "core/URL.h"

#include <vector>

namespace KIV::System
{

class Resource;

// Told when a requested load ends. Not owned by the resource, and not detached when
// destroyed: detach before destroying a listener that may still be told.
class KIV_SYSTEM_API ResourceListener
{
public:
    virtual ~ResourceListener();
    virtual void OnResourceLoad(Resource* resource, bool success) = 0;
};

class KIV_SYSTEM_API Resource : public KIV::Core::ReferenceCountable
{
public:
    Resource();                                  // loaded, unnamed, not in the manager's map
    Resource(const Resource& other);             // a copy is never the map's entry
    Resource& operator=(const Resource& other);
    ~Resource() override;                        // leaves the manager's map; tells no listener

    const KIV::Core::URL& GetName() const { return name; }
    bool IsLoaded() const { return loaded; }    // false while pending, then the load's result

    void AttachListener(ResourceListener* listener);   // no duplicate check
    void DetachListener(ResourceListener* listener);   // every occurrence

protected:
    void SetName(const KIV::Core::URL& url);     // and marks the resource as registered
    void SetLoaded(bool value) { loaded = value; }
    void OnLoad(bool success);                   // stores the result, tells every listener

    void OnReferenceDeactivate() override;       // deletes the resource

private:
    friend class ResourceManager;

    KIV::Core::URL name;
    bool registered = false;
    bool loaded = true;
    std::vector<ResourceListener*> listeners;
};

}
