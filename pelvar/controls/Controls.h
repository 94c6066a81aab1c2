// Pelvar's form controls: the text input ("input", also as a push button with the types
// "button" and "submit") and the button ("button"). Initialise registers their instancers
// with the factory; call it after Pelvar::Core::Initialise.
#pragma once

#include "pelvar/controls/Export.h"

namespace Pelvar::Controls
{

PELVAR_CONTROLS_API void Initialise();

}
