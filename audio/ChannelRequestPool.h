// The fixed pool that ChannelRequest's own allocation takes its memory from: one block of
// nodes made at start-up, a live list (most recent first) and a free list. Internal to the
// audio library; main thread only.
#pragma once

#include "audio/ChannelRequest.h"

#include <cstddef>
#include <memory>

namespace KIV::Audio
{

class ChannelRequestPool
{
public:
    explicit ChannelRequestPool(int capacity);  // 0: every allocation fails
    ~ChannelRequestPool();                       // runs the destructor of every request
    ChannelRequestPool(const ChannelRequestPool&) = delete;
    ChannelRequestPool& operator=(const ChannelRequestPool&) = delete;

    void* Take();                    // a free node's memory, now live; null when none is free
    // Returns a live node to the free list; false for memory that is not a live node here
    // (a request freed already, or memory of another pool).
    bool GiveBack(void* memory);

    ChannelRequest* First() const;   // the live requests, most recent first
    ChannelRequest* Next(ChannelRequest* request) const;
    int GetLiveCount() const { return liveCount; }
    int GetCapacity() const { return capacity; }

private:
    struct Node
    {
        alignas(ChannelRequest) unsigned char storage[sizeof(ChannelRequest)];
        Node* previous = nullptr;
        Node* next = nullptr;
        bool live = false;
    };

    Node* FindNode(const void* memory) const;
    static ChannelRequest* RequestOf(Node* node);

    int capacity = 0;
    std::unique_ptr<Node[]> block;
    Node* live = nullptr;
    Node* freeHead = nullptr;
    Node* freeTail = nullptr;
    int liveCount = 0;
};

}
