// The resource manager: URL map, loader lists, stream callbacks and the choice of loader.
#include "system/ResourceManager.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "core/StreamLocator.h"

#include <cstring>

namespace KIV::System
{

// Turns a request for a URL into a loaded resource. Request enters the resource in the map and
// opens a stream with the manager as listener; the stream callbacks find the resource again by the
// stream's source URL, LoadResource picks a loader by type and first bytes, and OnLoad passes on
// the result. The map holds plain pointers, so a resource must leave it through RemoveResource
// before its memory goes.
ResourceManager* ResourceManager::instance = nullptr;

// A negative length becomes 0, which LoadResource takes as a match for every stream.
ResourceLoader::ResourceLoader(const unsigned char* header, int length)
    : header(header), headerLength(length > 0 ? length : 0)
{
}

ResourceLoader::~ResourceLoader() = default;

ResourceManager::~ResourceManager()
{
    for (auto& entry : loaders) {
        for (ResourceLoader* loader : entry.second) {
            delete loader;
        }
    }
}

void ResourceManager::OnLibraryStartup()
{
    if (!instance) {
        instance = new ResourceManager();
    }
}

void ResourceManager::OnLibraryShutdown()
{
    delete instance;
    instance = nullptr;
}

void ResourceManager::RemoveResource(Resource* resource)
{
    // Resources may outlive the manager, and their destructors still come here after shutdown.
    if (!instance) {
        return;
    }
    // Only the entry that is this very resource: a copy carries the original's name.
    auto it = instance->resources.find(resource->GetName());
    if (it != instance->resources.end() && it->second == resource) {
        instance->resources.erase(it);
    }
}

Resource* ResourceManager::FindResource(const KIV::Core::URL& url) const
{
    auto it = resources.find(url);
    return it == resources.end() ? nullptr : it->second;
}

bool ResourceManager::HasLoaders(const KIV::Core::TypeInfo& type) const
{
    return loaders.find(type) != loaders.end();
}

void ResourceManager::AddLoader(const KIV::Core::TypeInfo& type, ResourceLoader* loader)
{
    if (loader) {
        loaders[type].push_back(loader);
    }
}

void ResourceManager::DeleteUnregisteredLoader(ResourceLoader* loader)
{
    KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                            "Resource loader registered without a resource manager");
    // RegisterLoader takes ownership even without a manager, so the loader is deleted here instead
    // of leaking.
    delete loader;
}

void ResourceManager::ReportTypeMismatch(const KIV::Core::URL& url)
{
    KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                            "Resource %s was requested as another type", url.GetURL().CString());
}

bool ResourceManager::Request(Resource* resource, const KIV::Core::URL& url, ResourceListener* listener)
{
    resource->SetLoaded(false);
    resource->SetName(KIV::Core::URL(url.GetURL()));
    // Entered before the stream opens, because a "file" URL calls back inside OpenStream and the
    // callback finds the resource only through this entry. The listener is attached early for the
    // same reason.
    resources[url] = resource;
    if (listener) {
        resource->AttachListener(listener);
    }

    // The stream is this manager's once it opens or fails: released in the callback. The
    // result only tells whether an open started.
    return KIV::Core::StreamLocator::OpenStream(url, KIV::Core::Stream::StreamMode::Read, this) != nullptr;
}

void ResourceManager::OnStreamOpen(KIV::Core::Stream* stream)
{
    const KIV::Core::Reference<KIV::Core::Stream> held = KIV::Core::AdoptReference(stream);
    stream->DetachListener(this);
    // Null if the resource was destroyed while the stream was pending, since its destructor
    // removes the entry.
    if (Resource* resource = FindResource(stream->GetSourceURL())) {
        const bool result = LoadResource(resource, stream);
        resource->OnLoad(result);
    }
}

void ResourceManager::OnStreamError(KIV::Core::Stream* stream, KIV::Core::Stream::StreamError)
{
    const KIV::Core::Reference<KIV::Core::Stream> held = KIV::Core::AdoptReference(stream);
    stream->DetachListener(this);
    if (Resource* resource = FindResource(stream->GetSourceURL())) {
        resource->OnLoad(false);
    }
}

bool ResourceManager::LoadResource(Resource* resource, KIV::Core::Stream* stream)
{
    // The key is the object's dynamic type, so loaders registered for a base class are not
    // considered.
    auto list = loaders.find(KIV::Core::TypeInfo(typeid(*resource)));
    if (list == loaders.end()) {
        return false;
    }

    // The longest header tried so far, peeked once per new length.
    std::vector<unsigned char> header;
    unsigned delivered = 0;
    for (ResourceLoader* loader : list->second) {
        const unsigned length = unsigned(loader->GetHeaderLength());
        // With header lengths 4, 2 and 12 the stream is peeked for 4 and then 12 bytes, and the
        // 2-byte header is compared within the first 4. If only 10 bytes arrive, the 12-byte
        // loader is skipped, but a later 4-byte one can still match.
        if (header.size() < length) {
            header.assign(length, 0);
            delivered = stream->Peek(header.data(), length);
        }
        if (delivered < length) {
            continue;
        }
        if (length == 0 || std::memcmp(header.data(), loader->GetHeader(), length) == 0) {
            // The first match decides: if this loader fails, no later one is tried.
            return loader->LoadResource(resource, stream);
        }
    }
    KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error, "Failed to find resource loader for stream %s",
                            stream->GetSourceURL().GetURL().CString());
    return false;
}

}
