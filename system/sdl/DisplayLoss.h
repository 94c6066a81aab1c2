// The end of a program whose X display goes away. Xlib gives up on a connection it has lost
// and calls its I/O error handler, which must not return; its default one calls exit, which
// runs every static destructor from inside an Xlib call, where destructors still reach for
// the window, the GL and the display. This handler logs one line and ends the process at
// once with a failure status.
#pragma once

namespace KIV::System
{

// Installs the handler for every X connection of the process; a no-op unless SDL's video
// driver is X11. Called once SDL video has started.
void WatchForDisplayLoss();

}
