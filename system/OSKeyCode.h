// The engine's key codes and modifier bits. The UI library numbers its keys the same way, so
// codes pass from the window to the UI unchanged. Left and right Shift, Ctrl and Alt are not
// told apart. The codes 0, 61, 68, 75, 79, 104, 105, 139, 141, 143 and everything above 174
// are never produced.
#pragma once

namespace KIV::System::OSKeyCode
{

enum KeyCode : int
{
    KeyUnknown = 0,
    KeySpace = 1,
    Key0 = 2, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
    KeyA = 12, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    // The punctuation keys, as on a US layout.
    KeySemicolon = 38, KeyEquals, KeyComma, KeyMinus, KeyPeriod, KeySlash, KeyBackQuote,
    KeyLeftBracket = 45, KeyBackslash, KeyRightBracket, KeyQuote, KeyOEM8,
    KeyOEM102 = 50,  // the extra key beside left Shift on 102-key keyboards
    KeyNumpad0 = 51, KeyNumpad1, KeyNumpad2, KeyNumpad3, KeyNumpad4, KeyNumpad5, KeyNumpad6,
    KeyNumpad7, KeyNumpad8, KeyNumpad9,
    KeyNumpadMultiply = 62, KeyNumpadAdd, KeyNumpadSeparator, KeyNumpadSubtract,
    KeyNumpadDecimal, KeyNumpadDivide,
    KeyBackspace = 69, KeyTab = 70, KeyClear = 71, KeyEnter = 72,
    KeyPause = 73, KeyCapsLock = 74,
    KeyKana = 76, KeyJunja = 77, KeyFinal = 78, KeyKanji = 80,
    KeyEscape = 81,
    KeyConvert = 82, KeyNonConvert, KeyAccept, KeyModeChange,
    KeyPageUp = 86, KeyPageDown, KeyEnd, KeyHome, KeyLeft, KeyUp, KeyRight, KeyDown,
    KeySelect, KeyPrint, KeyExecute, KeyPrintScreen, KeyInsert, KeyDelete, KeyHelp,
    KeyLeftWindows = 101, KeyRightWindows = 102, KeyApplications = 103,
    KeySleep = 106,
    KeyF1 = 107, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyF11,
    KeyF12, KeyF13, KeyF14, KeyF15, KeyF16, KeyF17, KeyF18, KeyF19, KeyF20, KeyF21, KeyF22,
    KeyF23, KeyF24,
    KeyNumLock = 131, KeyScrollLock = 132,
    KeyOEM92 = 133, KeyOEM93, KeyOEM94, KeyOEM95, KeyOEM96,
    KeyShift = 138, KeyControl = 140, KeyAlt = 142,
    KeyBrowserBack = 144, KeyBrowserForward, KeyBrowserRefresh, KeyBrowserStop,
    KeyBrowserSearch, KeyBrowserFavourites, KeyBrowserHome,
    KeyVolumeMute = 151, KeyVolumeDown, KeyVolumeUp,
    KeyMediaNextTrack = 154, KeyMediaPreviousTrack, KeyMediaStop, KeyMediaPlayPause,
    KeyLaunchMail = 158, KeyLaunchMediaSelect, KeyLaunchApplication1, KeyLaunchApplication2,
    KeyOEME1 = 162,
    KeyOEME3 = 163, KeyOEME4, KeyProcess, KeyOEME6,
    KeyAttn = 167, KeyCrSel, KeyExSel, KeyEraseEOF, KeyPlay, KeyZoom,
    KeyPA1 = 173, KeyOEMClear = 174,
};

// Modifier bits of key and mouse events, read when each event is handled. Bit 8 is unused.
enum Modifier : int
{
    ModifierControl = 1,
    ModifierShift = 2,
    ModifierAlt = 4,
    ModifierCapsLock = 16,
    ModifierNumLock = 32,
    ModifierScrollLock = 64,
};

}
