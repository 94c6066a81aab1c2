// Metrics on a test clock: call counts, integer and float values, per-period counts, long
// names, and the registry's absence before start-up and after shutdown.
#include "system/Metrics.h"

#include "system/Clock.h"
#include "system/OSLayer.h"

#include "core/StreamMemory.h"
#include "core/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace KIV::System
{

// Each test starts from an empty registry.
struct MetricsTestAccess
{
    static void Restart()
    {
        Metrics::OnLibraryShutdown();
        Metrics::OnLibraryStartup();
    }
    static void Stop() { Metrics::OnLibraryShutdown(); }
    static void Start() { Metrics::OnLibraryStartup(); }
};

}

namespace
{

using KIV::System::Clock;
using KIV::System::Metrics;
using KIV::System::MetricsProbe;
using KIV::System::MetricsTestAccess;
using KIV::System::OSLayer;

double fakeNow = 0.0;

double FakeTime()
{
    return fakeNow;
}

class MetricsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fakeNow = 500.0;
        OSLayer::SetTimeSource(&FakeTime);
        Clock::Reset();
        MetricsTestAccess::Restart();
    }
    void TearDown() override
    {
        MetricsTestAccess::Restart();
        OSLayer::SetTimeSource(nullptr);
        Clock::Reset();
    }
    void SetRealTime(double seconds) { fakeNow = 500.0 + seconds; }

    static std::string Written()
    {
        KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
        Metrics::GetMetricsInterface().WriteMetrics(stream);
        std::string text(stream->Length(), '\0');
        stream->Seek(0, 0);
        stream->Read(text.data(), unsigned(text.size()));
        stream->RemoveReference();
        return text;
    }
};

}

TEST_F(MetricsTest, UsageExample)
{
    Metrics& metrics = Metrics::GetMetricsInterface();
    metrics("frame.lookups");
    metrics("frame.lookups");
    metrics("frame.lookups");
    metrics("frame.items") = 3;
    metrics("frame.items") = 7;
    metrics("frame.items") = 5;
    metrics("frame.seconds") = 0.25f;
    metrics("frame.seconds") = 0.75f;
    EXPECT_EQ(Written(),
              "metrics.frame.lookups,3\n"
              "metrics.frame.items,3,15,7,3\n"
              "metrics.frame.seconds,2,1.0000,0.7500,0.2500\n");
}

// The metrics file is comma-separated: a decimal comma would add fields.
TEST_F(MetricsTest, NumbersIgnoreTheProcessLocale)
{
    KIV::Core::Testing::CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    Metrics& metrics = Metrics::GetMetricsInterface();
    metrics("frame.seconds") = 2.5f;
    EXPECT_EQ(Written(), "metrics.frame.seconds,1,2.5000,2.5000,2.5000\n");
}

TEST_F(MetricsTest, NamesAreFormattedAndFound)
{
    Metrics& metrics = Metrics::GetMetricsInterface();
    // Enough probes to move the array several times: every one is still found afterwards.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) {
            metrics("probe.%d", i);
        }
    }
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        MetricsProbe& probe = metrics("probe.%d", i);
        EXPECT_EQ(std::string(probe.GetName()), "probe." + std::to_string(i));
        EXPECT_EQ(probe.GetCalls(), 4);
    }
    const std::string text = Written();
    EXPECT_EQ(text.find("metrics.probe.0,4\nmetrics.probe.1,4\n"), 0u) << text;   // creation order
}

TEST_F(MetricsTest, LongNamesAreCutTo95Characters)
{
    const std::string longName(200, 'n');
    MetricsProbe& probe = Metrics::GetMetricsInterface()("%s", longName.c_str());
    EXPECT_EQ(std::string(probe.GetName()), std::string(95, 'n'));
    EXPECT_EQ(Metrics::GetMetricsInterface()("%s", longName.c_str()).GetCalls(), 2);   // the same probe
    EXPECT_EQ(Written(), "metrics." + std::string(95, 'n') + ",2\n");
}

TEST_F(MetricsTest, StartingBounds)
{
    struct Case
    {
        const char* what;
        void (*fill)(MetricsProbe&);
        const char* line;
    };
    const Case cases[] = {
        {"int extremes", [](MetricsProbe& p) { p = 2147483647; p = -2147483647; },
         "metrics.p,1,0,2147483647,-2147483647\n"},
        {"float extremes", [](MetricsProbe& p) { p = -1.5f; },
         "metrics.p,1,-1.5000,-1.5000,-1.5000\n"},
        {"int given to a float probe", [](MetricsProbe& p) { p = 0.5f; p = 2; },
         "metrics.p,1,2.5000,2.0000,0.5000\n"},
        {"float given to an int probe", [](MetricsProbe& p) { p = 1; p = 2.6f; },
         "metrics.p,1,4,3,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetricsTestAccess::Restart();
        c.fill(Metrics::GetMetricsInterface()("p"));
        EXPECT_EQ(Written(), c.line);
    }
}

TEST_F(MetricsTest, PeriodCountsCallsPerPeriod)
{
    Metrics& metrics = Metrics::GetMetricsInterface();
    // Asked for 10 times a second: the first call after SetPeriod opens the first period,
    // and the call that ends a period still belongs to it. A period a little under a second
    // keeps the boundaries off the call times.
    SetRealTime(0.05);
    metrics("rate").SetPeriod(0.999);
    for (int i = 1; i <= 51; ++i) {
        SetRealTime(0.05 + 0.1 * i);
        metrics("rate");
    }
    // Five periods closed, ten calls each: the sum is divided by 5.
    const std::string text = Written();
    EXPECT_EQ(text, "metrics.rate,51,10,10,10\n") << text;
}

TEST_F(MetricsTest, PeriodClosesOnlyOnACallAfterItsEnd)
{
    Metrics& metrics = Metrics::GetMetricsInterface();
    SetRealTime(1.0);
    metrics("slow").SetPeriod(2.0);
    SetRealTime(1.5);
    metrics("slow");            // opens the first period, ending at 3.5
    SetRealTime(3.0);
    metrics("slow");
    EXPECT_EQ(Written(), "metrics.slow,2,0,-2147483647,2147483647\n");   // nothing closed yet
    SetRealTime(10.0);
    metrics("slow");            // closes the first period (2 calls), whatever the gap
    EXPECT_EQ(Written(), "metrics.slow,3,2,2,2\n");
}

TEST_F(MetricsTest, DisabledRegistryCountsNothing)
{
    Metrics& metrics = Metrics::GetMetricsInterface();
    metrics("kept");
    metrics.SetEnabled(false);
    EXPECT_FALSE(metrics.IsEnabled());
    MetricsProbe& probe = metrics("kept");
    EXPECT_STREQ(probe.GetName(), "default");
    metrics("new") = 4;
    metrics.SetEnabled(true);
    EXPECT_EQ(Written(), "metrics.kept,1\n");
}

TEST_F(MetricsTest, WithoutRegistryEveryLookupIsTheInertDefault)
{
    MetricsTestAccess::Stop();
    Metrics& metrics = Metrics::GetMetricsInterface();   // a usable object all the same
    MetricsProbe& probe = metrics("anything.%d", 3);
    EXPECT_STREQ(probe.GetName(), "default");
    EXPECT_EQ(probe.GetCalls(), 0);
    probe = 12;
    EXPECT_EQ(metrics("anything").GetKind(), MetricsProbe::Calls);   // values never add up
    EXPECT_EQ(Written(), "");
    MetricsTestAccess::Start();
    EXPECT_STREQ(metrics("anything").GetName(), "anything");
}
