#include "core/DataSource.h"
#include "core/Factory.h"
#include "core/StreamLocator.h"
#include "core/StreamProtocol.h"
#include "core/TypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace KIV::Core;

namespace
{

// The write end of a pipe to the test, for objects that report their end from inside the
// core library's unload in a child process.
int reportPipe = -1;

void Report(const char* text)
{
    const ssize_t written = write(reportPipe, text, std::char_traits<char>::length(text));
    (void)written;
}

class ForeignProtocol : public StreamProtocol
{
public:
    ForeignProtocol() : StreamProtocol("foreign", 1) {}
    ~ForeignProtocol() override
    {
        // The registry goes before the protocols, the factory after them.
        Report(TypeRegistry::GetType(String("int")) == nullptr ? "protocol;" : "protocol with types;");
    }
    Stream* OpenStream(const URL&, Stream::StreamMode, StreamListener*) override { return nullptr; }
};

class ForeignInstancer : public Instancer
{
public:
    void* InstanceObject() override { return nullptr; }
    void Release() override
    {
        Report("instancer;");
        delete this;
    }
};

}

TEST(CoreLibrary, UsageExample)
{
    // Everything the core builds while it loads is there before any test code runs.
    for (const char* name : {"int", "unsigned int", "float", "bool", "char", "unsigned short", "URL",
                             "Vector2<int>", "Vector2<float>", "Vector3<int>", "Vector3<float>", "Vector4<int>",
                             "Vector4<float>", "Colour<float,1>", "unsigned char,255>", "Quaternion", "String",
                             "ScriptInterface", "void"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(TypeRegistry::GetType(String(name)), nullptr);
    }
    EXPECT_EQ(DataSource::CHILD_SOURCE, "#child_data_source");
    EXPECT_EQ(DataSource::DEPTH, "#depth");
    EXPECT_EQ(DataSource::NUM_CHILDREN, "#num_children");
    EXPECT_EQ(DataSource::GetDataSource("profiler"), nullptr);
}

TEST(CoreLibrary, NoStreamOpensBeforeAProtocolIsRegistered)
{
    for (const char* url : {"file:///data/x.tga", "data/x.tga", "http://127.0.0.1:8080/", "cache://a/b"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(StreamLocator::OpenStream(URL(url), Stream::StreamMode::Read, nullptr), nullptr);
    }
}

TEST(CoreLibrary, UnloadDeletesForeignObjectsOnceInReverseOrder)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A protocol and an instancer registered by another library and never removed.
        close(fds[0]);
        reportPipe = fds[1];
        StreamLocator::AddProtocol("foreign", new ForeignProtocol());
        Factory::RegisterType("Foreign", new ForeignInstancer());
        std::exit(0);  // runs the core's unload
    }
    close(fds[1]);
    std::string report;
    char chunk[64];
    ssize_t count = 0;
    while ((count = read(fds[0], chunk, sizeof(chunk))) > 0) {
        report.append(chunk, static_cast<std::size_t>(count));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report, "protocol;instancer;");
}
