// Registration of the controls' instancers.
#include "pelvar/controls/Controls.h"

#include "pelvar/controls/ElementFormControlButton.h"
#include "pelvar/controls/ElementFormControlInput.h"

#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Factory.h"

namespace Pelvar::Controls
{

// Binds the tags "input" and "button" to generic instancers of the two control classes. Each
// instancer starts with one reference, which Adopt takes over without adding another; when the
// locals go out of scope, only the registry's reference remains.
void Initialise()
{
    using namespace Pelvar::Core;
    using KIV::Core::Reference;
    // The registry takes its own reference on each.
    Reference<ElementInstancer> input =
        Reference<ElementInstancer>::Adopt(new ElementInstancerGeneric<ElementFormControlInput>());
    Factory::RegisterElementInstancer("input", input.Get());
    Reference<ElementInstancer> button =
        Reference<ElementInstancer>::Adopt(new ElementInstancerGeneric<ElementFormControlButton>());
    Factory::RegisterElementInstancer("button", button.Get());
}

}
