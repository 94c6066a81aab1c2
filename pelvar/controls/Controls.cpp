// Registration of the controls' instancers.
#include "pelvar/controls/Controls.h"

#include "pelvar/controls/ElementFormControlButton.h"
#include "pelvar/controls/ElementFormControlInput.h"

#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Factory.h"

namespace Pelvar::Controls
{

void Initialise()
{
    using namespace Pelvar::Core;
    ElementInstancer* input = new ElementInstancerGeneric<ElementFormControlInput>();
    Factory::RegisterElementInstancer("input", input);
    input->RemoveReference();
    ElementInstancer* button = new ElementInstancerGeneric<ElementFormControlButton>();
    Factory::RegisterElementInstancer("button", button);
    button->RemoveReference();
}

}
