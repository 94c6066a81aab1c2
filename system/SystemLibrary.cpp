// The library's one lifetime object: loading KIVSystem starts every service in a fixed order
// and unloading stops them, so no program calls a start-up function of its own. Nothing here
// starts SDL: video starts when the first window opens, so programs without a window (every
// non-window test among them) run without a display.
//
// No other source file of the library has a global whose construction another relies on:
// the log's lock and containers are built on first use, which happens below before the
// first step, and are therefore destroyed after the last.
#include "system/Clock.h"
#include "system/Log.h"
#include "system/Locale.h"
#include "system/LogSinkDebugger.h"
#include "system/Metrics.h"
#include "system/OSLayer.h"
#include "system/ProfileManager.h"
#include "system/ResourceManager.h"
#include "system/Scheduler.h"
#include "system/StreamProtocolFile.h"
#include "system/Window.h"

#include "core/StreamLocator.h"
#include "core/String.h"

namespace KIV::System
{

class SystemLibraryInitialiser
{
public:
    SystemLibraryInitialiser()
    {
        Log::ConstructState();

        // The stream locator owns the protocol from here on; it stays registered after this
        // library unloads, until the core deletes it.
        KIV::Core::StreamLocator::AddProtocol(
            KIV::Core::String("default"),
            new StreamProtocolFile(KIV::Core::String("file"), KIV::Core::String(), 0));
        Log::OnLibraryStartup();
        Log::AddLogSink(&debuggerSink);   // writes the banner
        Scheduler::OnLibraryStartup();
        ResourceManager::OnLibraryStartup();
        Metrics::OnLibraryStartup();
        Locale::OnLibraryStartup();
        OSLayer::OnLibraryStartup();
        Window::OnLibraryStartup();
        Clock::Reset();
        ProfileManager::OnLibraryStartup();   // context 0's switch time is on the reset clock
    }

    ~SystemLibraryInitialiser()
    {
        ProfileManager::OnLibraryShutdown();
        Window::OnLibraryShutdown();
        OSLayer::OnLibraryShutdown();
        Log::OnLibraryShutdown();         // forgets the sinks; messages go to the debugger output
        Scheduler::OnLibraryShutdown();   // task records only: tasks belong to their schedulers
        // Loaders other libraries registered are deleted here, after those libraries have
        // finalised; the resources still alive are left to their holders.
        ResourceManager::OnLibraryShutdown();
        Metrics::OnLibraryShutdown();
        Locale::OnLibraryShutdown();     // deletes every translator
    }

private:
    // The log forgets its sinks at shutdown without releasing them; this one lives exactly
    // as long as the library.
    LogSinkDebugger debuggerSink;
};

namespace
{

SystemLibraryInitialiser initialiser;

}

}
