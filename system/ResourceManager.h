// The one registry of requested resources by URL and of loaders by resource type.
//
//     ResourceManager::RegisterLoader<Sound>(new SoundLoaderWAV());       // at start-up
//     Reference<Sound> music = AdoptReference(ResourceManager::GetResource<Sound>(URL("data/audio/theme.ogg")));
//     if (music && music->IsLoaded()) { ... }
//
// A request opens the URL through the core's stream locator; when the stream opens, the first
// loader registered for the resource's exact type whose header matches the stream's first
// bytes loads it, and the resource's listeners hear the result. Over the "file" protocol all
// of this happens before GetResource returns. Main thread only: nothing here is locked.
#pragma once

#include "system/Export.h"
#include "system/Resource.h"
#include "system/ResourceLoader.h"

#include "core/Reference.h"
#include "core/Stream.h"
#include "core/StreamListener.h"
#include "core/Type.h"
#include "core/URL.h"

#include <map>
#include <typeinfo>
#include <vector>

namespace KIV::System
{

class KIV_SYSTEM_API ResourceManager : public KIV::Core::StreamListener
{
public:
    // The resource for the URL, shared with earlier requests, with one reference for the
    // caller (adopt it into a Reference, or release it with RemoveReference). Null when no
    // loader is registered for T, when no protocol opens the URL, when the stream fails to
    // open (listeners hear false first), or when the URL was requested earlier as another
    // type (logged). A resource whose load failed is still returned, with IsLoaded() false,
    // and is not loaded again. A listener given for a resource whose load has already ended
    // is attached but not called.
    template <typename T>
    static T* GetResource(const KIV::Core::URL& url, ResourceListener* listener = nullptr);

    // Appends the loader to T's list: loaders are tried in registration order. The manager
    // owns the loader from now on.
    template <typename T>
    static void RegisterLoader(ResourceLoader* loader);

    static void RemoveResource(Resource* resource);   // its URL entry, if the entry is it

    static ResourceManager* instance;

    void OnStreamOpen(KIV::Core::Stream* stream) override;
    void OnStreamError(KIV::Core::Stream* stream, KIV::Core::Stream::StreamError error) override;

private:
    friend class SystemLibraryInitialiser;

    ResourceManager() = default;
    ~ResourceManager() override;

    static void OnLibraryStartup();
    static void OnLibraryShutdown();   // deletes every loader; live resources are left alone

    // The non-template halves of the templates, so that the maps stay inside this library.
    Resource* FindResource(const KIV::Core::URL& url) const;
    bool HasLoaders(const KIV::Core::TypeInfo& type) const;
    void AddLoader(const KIV::Core::TypeInfo& type, ResourceLoader* loader);
    // Enters the resource under the URL and starts its stream; false when no open started,
    // in which case the caller releases the resource, whose destructor removes the entry.
    bool Request(Resource* resource, const KIV::Core::URL& url, ResourceListener* listener);
    static void ReportTypeMismatch(const KIV::Core::URL& url);
    static void DeleteUnregisteredLoader(ResourceLoader* loader);

    bool LoadResource(Resource* resource, KIV::Core::Stream* stream);

    std::map<KIV::Core::URL, Resource*> resources;                            // not owned
    std::map<KIV::Core::TypeInfo, std::vector<ResourceLoader*>> loaders;      // owned
};

template <typename T>
T* ResourceManager::GetResource(const KIV::Core::URL& url, ResourceListener* listener)
{
    if (!instance) {
        return nullptr;
    }
    if (Resource* found = instance->FindResource(url)) {
        // Never an unchecked cast: a URL first requested as another type is refused.
        T* resource = dynamic_cast<T*>(found);
        if (!resource) {
            ReportTypeMismatch(url);
            return nullptr;
        }
        if (listener) {
            resource->AttachListener(listener);
        }
        resource->AddReference();
        return resource;
    }
    if (!instance->HasLoaders(KIV::Core::TypeInfo(typeid(T)))) {
        return nullptr;
    }
    KIV::Core::Reference<T> resource = KIV::Core::Reference<T>::Adopt(new T());
    return instance->Request(resource.Get(), url, listener) ? resource.Release() : nullptr;
}

template <typename T>
void ResourceManager::RegisterLoader(ResourceLoader* loader)
{
    if (!instance) {
        DeleteUnregisteredLoader(loader);
        return;
    }
    instance->AddLoader(KIV::Core::TypeInfo(typeid(T)), loader);
}

}
