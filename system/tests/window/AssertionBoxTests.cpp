#include "system/OSLayer.h"

#include "core/Log.h"
#include "system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

using namespace KIV::System;
using KIV::Core::Log;

// The assertion box on a real display. Another thread plays the user: it waits for the box
// to appear and answers with the keyboard.

namespace
{

// Clicks the box's left (Yes) or right (No) button once the box is up.
struct User : Threadable
{
    void Run() override
    {
        const std::string script = std::string(KIV_TEST_SOURCE_DIR) + "/answer-box.sh";
        result = std::system(("'" + script + "' 'Assertion Failure' " + side).c_str());
    }
    std::string side;
    std::atomic<int> result{-1};
};

struct Asserter : Threadable
{
    void Run() override { answer = OSLayer::Assert("from a worker"); }
    std::atomic<bool> answer{false};
};

std::string debugger;

void CaptureDebugger(const char* text)
{
    debugger += text;
}

}

TEST(AssertionBox, UsageExample)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server";
    unsetenv("KIV_NO_MESSAGE_BOX");
    debugger.clear();
    Log::SetDebuggerOutput(&CaptureDebugger);

    // No: carry on.
    User user;
    user.side = "right";
    Thread thread;
    ASSERT_TRUE(thread.Start(&user));
    EXPECT_TRUE(OSLayer::Assert("Index out of range"));
    thread.Wait();
    EXPECT_EQ(user.result.load(), 0);
    EXPECT_EQ(debugger, "");  // shown in the box, not written out

    // Yes: the caller may stop.
    user.side = "left";
    ASSERT_TRUE(thread.Start(&user));
    EXPECT_FALSE(OSLayer::Assert("Index out of range"));
    thread.Wait();
    EXPECT_EQ(user.result.load(), 0);
    Log::SetDebuggerOutput(nullptr);
}

// A worker thread never opens the box, display or not: it would block a thread the main
// loop may be waiting for, with the box perhaps hidden behind a full-screen window.
TEST(AssertionBox, WorkerThreadsNeverBlockOnABox)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server";
    unsetenv("KIV_NO_MESSAGE_BOX");
    debugger.clear();
    Log::SetDebuggerOutput(&CaptureDebugger);
    Asserter asserter;
    Thread thread;
    ASSERT_TRUE(thread.Start(&asserter));
    thread.Wait();
    Log::SetDebuggerOutput(nullptr);
    EXPECT_TRUE(asserter.answer.load());
    EXPECT_EQ(debugger, "from a worker\nWould you like to interrupt execution?\n");
}
