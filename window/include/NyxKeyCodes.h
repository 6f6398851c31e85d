#pragma once
// The window's own key and mouse-button codes, and the one table that turns
// SDL's keys into them. Every event handler and keyboard.dat use these codes.
//
// A key code is a character or special-key value plus modifier offsets.
// The scheme was made for a keyboard with Command, Option and Control keys;
// here Command is Ctrl, Option is Alt, and Control (the key that remains)
// is the Super key.
//
//   a          97        Shift+F1       11001
//   Shift+a    65        Super+F1     1001001
//   Ctrl+Alt+a 200097    Ctrl+Left     101100

namespace Nyx {

// Modifier offsets. Command and Option share one offset (both held: twice).
constexpr int control_offset = 1000000;
constexpr int command_offset = 100000;
constexpr int option_offset = 100000;
// Added to special keys only; Shift changes the character of other keys.
constexpr int shift_offset = 10000;

// Special keys.
enum SpecialKey {
    KEY_F1 = 1001, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
    KEY_LEFT = 1100, KEY_UP = 1101, KEY_RIGHT = 1102, KEY_DOWN = 1103,
    KEY_PAGE_UP = 1104, KEY_PAGE_DOWN = 1105, KEY_HOME = 1106, KEY_END = 1107,
};

// Characters that keys without a printable character translate to.
constexpr int function_key_char = 0x10;  // F11 and above
constexpr int enter_char = 0x03;        // keypad Enter
constexpr int help_char = 0x05;         // Insert / Help

// Mouse button codes.
enum MouseButton { BUTTON_NONE = 0, BUTTON_LEFT = 1, BUTTON_MIDDLE = 2, BUTTON_RIGHT = 4 };

// The key code of an SDL key (SDL_Keycode) with SDL's modifier state
// (SDL_Keymod), or -1 when the key sends no key event: modifier keys alone,
// and keys that have neither a special code nor a character.
int keyCode(int sym, int mod);

// The character a key gives with the modifiers (layout character from SDL,
// Shift and Caps Lock for capitals, US shifted punctuation, Super for
// control characters); 0 when it has none.
int keyChar(int sym, int mod);

// The modifier offsets of step one: Super, Ctrl and Alt (not Shift).
int modifierOffset(int mod);

// The button code of an SDL mouse button (SDL_BUTTON_LEFT ...) with the
// modifier state: left gives 1, or 4 with Super held (the one-button
// secondary click); right 4; middle 2; any other 0.
int buttonCode(int sdl_button, int mod);

// The button code of a drag from SDL's button-state mask: the first held
// button of left, right, middle, x1, x2.
int dragButtonCode(unsigned state_mask, int mod);

}  // namespace Nyx
