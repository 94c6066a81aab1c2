#include "system/OSLayer.h"

#include "core/Log.h"
#include "system/Thread.h"
#include "system/tests/window/X11Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

using namespace KIV::System;
using KIV::Core::Log;

// The assertion box on a real display. Another thread plays the user: it waits for the box
// to appear and answers it with the mouse.

namespace
{

const char* const BOX_TITLE = "Assertion Failure";
const int ANSWER_SECONDS = 90;  // for the user to see and answer one box, on a loaded machine
const int CLOSE_SECONDS = 30;   // for a box closed by the test to go

// Clicks the box's left (Yes) or right (No) button once the box is up. The box blocks the
// main thread, so the user keeps the test's deadline: a box it could not answer in time is
// closed as a window manager's close box would close it (which carries on), and the test
// fails saying so. A box that will not close either is ended by force, and so is the test
// program, with a message.
struct User : Threadable
{
    void Run() override
    {
        const std::string script = std::string(KIV_TEST_SOURCE_DIR) + "/answer-box.sh";
        const std::string command =
            "'" + script + "' '" + BOX_TITLE + "' " + side + " " + std::to_string(ANSWER_SECONDS);
        result = std::system(command.c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CLOSE_SECONDS);
        std::unique_lock<std::mutex> lock(mutex);
        while (!returned) {
            if (result != 0) {
                closed += KIV::System::Testing::CloseWindowsTitled(BOX_TITLE);
            }
            if (wake.wait_for(lock, std::chrono::seconds(1), [this]() { return returned; })) {
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                KIV::System::Testing::CloseWindowsTitled(BOX_TITLE, true);
                std::fprintf(stderr, "AssertionBox: the box was neither answered nor closed within %d s\n",
                             ANSWER_SECONDS + CLOSE_SECONDS);
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    // Called by the main thread once the box has let it go.
    void Returned()
    {
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
        wake.notify_all();
    }

    std::string side;
    std::atomic<int> result{-1};
    std::atomic<int> closed{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool returned = false;
};

// Shows the box with the user clicking the side; the box's answer, as OSLayer::Assert gives it.
bool AnswerBox(const char* side, const char* text)
{
    User user;
    user.side = side;
    Thread thread;
    EXPECT_TRUE(thread.Start(&user));
    const bool answer = OSLayer::Assert(text);
    user.Returned();
    thread.Wait();
    EXPECT_EQ(user.result.load(), 0) << "the " << side << " button was not clicked within " << ANSWER_SECONDS
                                     << " s (answer-box.sh's output above says how far it got)";
    EXPECT_EQ(user.closed.load(), 0) << "the box was closed by the test, unanswered";
    return answer;
}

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

    EXPECT_TRUE(AnswerBox("right", "Index out of range"));  // No: carry on
    EXPECT_EQ(debugger, "");  // shown in the box, not written out
    EXPECT_FALSE(AnswerBox("left", "Index out of range"));  // Yes: the caller may stop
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
