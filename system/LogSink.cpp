// The switches shared by every log sink.
#include "system/LogSink.h"

namespace KIV::System
{

// Keeps the type switches and channel bits that decide whether a line reaches a sink. Channel bits
// start empty and grow through AddChannel or EnableChannel; an index without a bit counts as off,
// so a channel has to be announced before its lines can pass.
LogSink::LogSink()
{
    for (bool& type : types) {
        type = true;
    }
}

LogSink::LogSink(const LogSink& other) : channels(other.channels)
{
    for (int i = 0; i < TYPE_COUNT; ++i) {
        types[i] = other.types[i];
    }
}

LogSink& LogSink::operator=(const LogSink& other)
{
    for (int i = 0; i < TYPE_COUNT; ++i) {
        types[i] = other.types[i];
    }
    channels = other.channels;
    return *this;
}

LogSink::~LogSink() = default;

bool LogSink::IsChannelEnabled(int index) const
{
    return index >= 0 && std::size_t(index) < channels.size() && channels[std::size_t(index)];
}

void LogSink::EnableType(KIV::Core::Log::Type type, bool enabled)
{
    if (type >= 0 && type < TYPE_COUNT) {
        types[type] = enabled;
    }
}

bool LogSink::IsTypeEnabled(KIV::Core::Log::Type type) const
{
    return type >= 0 && type < TYPE_COUNT && types[type];
}

void LogSink::AddChannel(int count)
{
    // Only ever grows, so bits already set survive: AddChannel(1) on an empty sink makes bits 0
    // and 1.
    if (count >= 0 && channels.size() < std::size_t(count) + 1) {
        channels.resize(std::size_t(count) + 1, true);
    }
}

void LogSink::EnableChannel(int index, bool enabled)
{
    if (index < 0) {
        return;
    }
    // Channels skipped over by this growth start switched on.
    if (std::size_t(index) >= channels.size()) {
        channels.resize(std::size_t(index) + 1, true);
    }
    channels[std::size_t(index)] = enabled;
}

}
