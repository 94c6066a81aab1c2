// The key codes and modifier bits the UI library and its host act on. They are the engine's
// own numbering, so a host passes the window's codes to a context unchanged; keys nothing here
// handles have no name.
#pragma once

namespace Pelvar::Core
{

enum KeyCode : int
{
    KEY_BACKSPACE = 69,
    KEY_TAB = 70,
    KEY_ENTER = 72,
    KEY_END = 88,
    KEY_HOME = 89,
    KEY_LEFT = 90,
    KEY_UP = 91,
    KEY_RIGHT = 92,
    KEY_DOWN = 93,
    KEY_DELETE = 99,
};

// Bits of the modifiers every input call and key event carries.
enum KeyModifier : int
{
    MODIFIER_CTRL = 1,
    MODIFIER_SHIFT = 2,
    MODIFIER_ALT = 4,
};

}
