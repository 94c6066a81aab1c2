// Named probes that count calls and gather integer or floating-point values, optionally per
// time period, written one text line per probe.
//
//     Metrics& metrics = Metrics::GetMetricsInterface();
//     metrics("frame.draw_calls") = drawCalls;      // counts a call and gathers a value
//     metrics("net.packets").SetPeriod(1.0);        // once: calls per second from now on
//     metrics.WriteMetrics(stream);                 // "metrics.frame.draw_calls,<calls>,<avg>,<max>,<min>\n"
//
// A probe reference stays valid until the next new probe is made. Not locked: a program uses
// metrics from one thread.
#pragma once

#include "system/Export.h"

#include "core/Stream.h"

namespace KIV::System
{

class KIV_SYSTEM_API MetricsProbe
{
public:
    static const int MAX_NAME_LENGTH = 96;

    enum Kind : int
    {
        Calls = 0,     // calls only
        Integer = 1,   // integer values, or calls per period
        Float = 2,     // floating-point values
    };

    explicit MetricsProbe(const char* name);

    void AddCall();                            // one call, closing the period when it has ended
    MetricsProbe& operator=(int value);        // a float probe takes the value as a float
    MetricsProbe& operator=(float value);      // an integer probe takes it rounded
    void SetPeriod(double seconds);            // takes back the lookup's call; counts calls per period
    void WriteMetric(KIV::Core::Stream* stream) const;

    const char* GetName() const { return name; }
    Kind GetKind() const { return kind; }
    int GetCalls() const { return calls; }

private:
    union Value
    {
        int i;
        float f;
    };

    char name[MAX_NAME_LENGTH] = {};
    Kind kind = Calls;
    Value minimum{0};
    Value maximum{0};
    Value sum{0};
    int calls = 0;
    int periodCalls = 0;
    double period = 3.4028234663852886e38;   // the largest float: no periods
    double periodEnd = 0.0;
    int periods = 1;                         // 1 + the number of periods closed
};

class KIV_SYSTEM_API Metrics
{
public:
    // The registry. Always usable: before start-up and after shutdown every lookup gives the
    // probe "default", which counts nothing.
    static Metrics& GetMetricsInterface();

    // The probe named by the formatted text (cut to 95 characters), made on first use; each
    // call counts one call on it. While disabled, lookups give the probe "default" too.
    MetricsProbe& operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void SetEnabled(bool enabled);            // disabled: nothing is counted; writing goes on
    bool IsEnabled() const;

    void WriteMetrics(KIV::Core::Stream* stream) const;   // every probe, in creation order

private:
    friend class SystemLibraryInitialiser;
    friend struct MetricsTestAccess;

    Metrics() = default;

    static void OnLibraryStartup();
    static void OnLibraryShutdown();
    static MetricsProbe& GetDefaultProbe();
};

}
