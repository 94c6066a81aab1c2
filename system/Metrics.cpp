// The metrics registry: probes by value in creation order, found through a hash index.
#include "system/Metrics.h"

#include "system/Clock.h"
#include "system/HashIndex.h"

#include "core/CLocale.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace KIV::System
{

namespace
{

// Counts calls and gathers integer or float values under formatted names, then writes one
// comma-separated line per probe. Metrics::operator() finds or creates the probe, counts a call on
// it and returns a reference, through which the caller may assign a value or set a period. Probes
// live in one registry between start-up and shutdown; without it, or while it is disabled, callers
// get a throwaway probe. A returned reference holds only until a new name makes the probe vector
// grow.
struct ProbeName
{
    const char* operator()(const MetricsProbe& probe) const { return probe.GetName(); }
};

struct Registry
{
    bool enabled = true;
    std::vector<MetricsProbe> probes;
    HashIndex<MetricsProbe, ProbeName> index;
};

// The registry lives from start-up to shutdown; the interface object has no state of its
// own, so it is usable (and constant-initialised) whether or not the registry exists.
Registry* registry = nullptr;

// The bounds start at the far ends of the range, so that an ordinary first value replaces both.
const int INT_START_MINIMUM = 2147483647;
const int INT_START_MAXIMUM = -2147483647;
const float FLOAT_START_BOUND = 3.4028235e38f;

}

MetricsProbe::MetricsProbe(const char* text)
{
    if (text) {
        std::snprintf(name, sizeof(name), "%s", text);
    }
}

void MetricsProbe::AddCall()
{
    ++calls;
    ++periodCalls;
    const double now = Clock::GetRealTime();
    // The call that passes the end still counts in the closing period. With a period of 1.0 and
    // calls at 10.0, 10.3, 10.6 and 11.2, the first only opens the period, the last records 3 and
    // the next period ends at 12.2.
    if (now > periodEnd) {
        if (periodEnd > 0.0) {
            ++periods;
            minimum.i = std::min(minimum.i, periodCalls);
            maximum.i = std::max(maximum.i, periodCalls);
            sum.i += periodCalls;
        }
        periodEnd = now + period;
        periodCalls = 0;
    }
}

MetricsProbe& MetricsProbe::operator=(int value)
{
    // The first value fixes the kind and later ones are converted to it, so the sum and both
    // bounds keep one type.
    if (kind == Float) {
        return *this = float(value);
    }
    if (kind == Calls) {
        kind = Integer;
        minimum.i = INT_START_MINIMUM;
        maximum.i = INT_START_MAXIMUM;
        sum.i = 0;
    }
    minimum.i = std::min(minimum.i, value);
    maximum.i = std::max(maximum.i, value);
    sum.i += value;
    return *this;
}

MetricsProbe& MetricsProbe::operator=(float value)
{
    if (kind == Integer) {
        // Rounds halves away from zero: 2.5 is recorded as 3 and -2.5 as -3.
        return *this = int(std::lround(value));
    }
    if (kind == Calls) {
        kind = Float;
        minimum.f = FLOAT_START_BOUND;
        maximum.f = -FLOAT_START_BOUND;
        sum.f = 0.0f;
    }
    minimum.f = std::min(minimum.f, value);
    maximum.f = std::max(maximum.f, value);
    sum.f += value;
    return *this;
}

void MetricsProbe::SetPeriod(double seconds)
{
    // Takes back the call that operator() counted when it handed out the probe for this set-up.
    --calls;
    period = seconds;
    // Zero marks that no period is open, so the next AddCall starts one without recording
    // anything.
    periodEnd = 0.0;
    periodCalls = 0;
    periods = 1;
    kind = Integer;
    minimum.i = INT_START_MINIMUM;
    maximum.i = INT_START_MAXIMUM;
    sum.i = 0;
}

void MetricsProbe::WriteMetric(KIV::Core::Stream* stream) const
{
    if (!stream) {
        return;
    }
    // SetPeriod starts periods at 1, so one less is the number closed. After periods of 4, 6 and 8
    // calls periods is 4 and the average is 18 / 3 = 6. The fallback of 1 avoids a division by
    // zero before any period has closed.
    const int divisor = periods - 1 >= 2 ? periods - 1 : 1;
    // The largest float takes 45 characters here: sign, 39 digits, point and four decimals. The
    // 160 extra bytes leave room for three of them, the call count and the fixed text.
    char line[MAX_NAME_LENGTH + 160];
    switch (kind) {
    case Integer:
        std::snprintf(line, sizeof(line), "metrics.%s,%d,%d,%d,%d\n", name, calls, sum.i / divisor, maximum.i,
                      minimum.i);
        break;
    case Float:
        KIV::Core::CLocale::Format(line, sizeof(line), "metrics.%s,%d,%.4f,%.4f,%.4f\n", name, calls,
                                   double(sum.f / float(divisor)), double(maximum.f), double(minimum.f));
        break;
    default:
        std::snprintf(line, sizeof(line), "metrics.%s,%d\n", name, calls);
        break;
    }
    stream->Write(line);
}

Metrics& Metrics::GetMetricsInterface()
{
    static Metrics instance;
    return instance;
}

MetricsProbe& Metrics::GetDefaultProbe()
{
    // Handed out fresh every time, so values given to it never add up to anything.
    static MetricsProbe probe("default");
    probe = MetricsProbe("default");
    return probe;
}

MetricsProbe& Metrics::operator()(const char* format, ...)
{
    if (!registry || !registry->enabled) {
        return GetDefaultProbe();
    }
    char name[MetricsProbe::MAX_NAME_LENGTH] = {};
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        KIV::Core::CLocale::FormatV(name, sizeof(name), format, arguments);
        va_end(arguments);
    }

    std::vector<MetricsProbe>& probes = registry->probes;
    if (!probes.empty()) {
        const int found = registry->index.Find(name);
        if (found >= 0) {
            probes[size_t(found)].AddCall();
            return probes[size_t(found)];
        }
    }
    const MetricsProbe* before = probes.data();
    const size_t capacity = probes.capacity();
    probes.emplace_back(name);
    // The index is built over the probe array itself, so a single Insert will do only while the
    // array has stayed in place; after a move it is rebuilt on the new address. The first probe
    // takes the rebuild too.
    if (probes.data() == before && probes.capacity() == capacity) {
        registry->index.Insert(int(probes.size()) - 1);
    } else {
        registry->index.Rebuild(probes.data(), int(probes.size()), int(probes.capacity() * 2));
    }
    probes.back().AddCall();
    return probes.back();
}

void Metrics::SetEnabled(bool enabled)
{
    if (registry) {
        // Probes are kept while switched off: WriteMetrics still writes them, and counting later
        // resumes on the same ones.
        registry->enabled = enabled;
    }
}

bool Metrics::IsEnabled() const
{
    return registry && registry->enabled;
}

void Metrics::WriteMetrics(KIV::Core::Stream* stream) const
{
    if (!registry) {
        return;
    }
    for (const MetricsProbe& probe : registry->probes) {
        probe.WriteMetric(stream);
    }
}

void Metrics::OnLibraryStartup()
{
    if (!registry) {
        registry = new Registry();
    }
}

void Metrics::OnLibraryShutdown()
{
    delete registry;
    registry = nullptr;
}

}
