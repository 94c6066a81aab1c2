// The request pool.
#include "audio/ChannelRequestPool.h"

#include <new>

namespace KIV::Audio
{

ChannelRequestPool::ChannelRequestPool(int count) : capacity(count > 0 ? count : 0)
{
    if (capacity == 0) {
        return;
    }
    block.reset(new Node[capacity]);
    for (int i = 0; i < capacity; ++i) {
        // Every node holds an emptied request from the start, so that the pool's destructor
        // may run the destructor of each, live or free.
        new (block[i].storage) ChannelRequest();
        block[i].next = i + 1 < capacity ? &block[i + 1] : nullptr;
    }
    freeHead = &block[0];
    freeTail = &block[capacity - 1];
}

ChannelRequestPool::~ChannelRequestPool()
{
    for (int i = 0; i < capacity; ++i) {
        RequestOf(&block[i])->~ChannelRequest();
    }
}

void* ChannelRequestPool::Take()
{
    Node* node = freeHead;
    if (!node) {
        return nullptr;
    }
    freeHead = node->next;
    if (!freeHead) {
        freeTail = nullptr;
    }
    node->live = true;
    node->previous = nullptr;
    node->next = live;
    if (live) {
        live->previous = node;
    }
    live = node;
    ++liveCount;
    return node->storage;
}

bool ChannelRequestPool::GiveBack(void* memory)
{
    Node* node = FindNode(memory);
    if (!node || !node->live) {
        return false;
    }
    if (node->previous) {
        node->previous->next = node->next;
    } else {
        live = node->next;
    }
    if (node->next) {
        node->next->previous = node->previous;
    }
    node->live = false;
    // The request's destructor has run: a fresh, empty request takes its place, so that a
    // second deletion through a pointer kept by an owner, and the pool's own destructor, find
    // nothing to release. (The destructor's own clearing of its fields cannot be relied on:
    // stores into an object whose life is ending may be optimised away.)
    new (node->storage) ChannelRequest();
    // Freed nodes queue at the back: a pointer an owner still holds to a request that Update
    // has freed stays unused by others for as long as possible.
    node->previous = nullptr;
    node->next = nullptr;
    if (freeTail) {
        freeTail->next = node;
    } else {
        freeHead = node;
    }
    freeTail = node;
    --liveCount;
    return true;
}

ChannelRequest* ChannelRequestPool::First() const
{
    return live ? RequestOf(live) : nullptr;
}

ChannelRequest* ChannelRequestPool::Next(ChannelRequest* request) const
{
    Node* node = FindNode(request);
    return node && node->next ? RequestOf(node->next) : nullptr;
}

ChannelRequestPool::Node* ChannelRequestPool::FindNode(const void* memory) const
{
    if (capacity == 0 || !memory) {
        return nullptr;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(memory);
    const unsigned char* first = reinterpret_cast<const unsigned char*>(block.get());
    const unsigned char* end = reinterpret_cast<const unsigned char*>(block.get() + capacity);
    if (bytes < first || bytes >= end) {
        return nullptr;
    }
    const std::size_t offset = std::size_t(bytes - first);
    if (offset % sizeof(Node) != offsetof(Node, storage)) {
        return nullptr;
    }
    return &block[offset / sizeof(Node)];
}

ChannelRequest* ChannelRequestPool::RequestOf(Node* node)
{
    return std::launder(reinterpret_cast<ChannelRequest*>(node->storage));
}

}
