// Declarations shared by the library's sources and kept out of its interface.
#pragma once

namespace Pelvar::Core
{

class Context;

void ForgetContext(Context* context);  // a context being freed leaves the library's list

}
