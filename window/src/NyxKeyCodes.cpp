/*
 * Translates SDL key symbols, modifier masks and mouse buttons into the program's own integer
 * codes. keyCode() drops pure modifiers, looks up the special keys, and sends the rest through
 * keyChar(), then adds offsets for the modifiers. Super plays the part of Control here, and Ctrl
 * that of Command. The code keeps no state: a result depends on the arguments alone.
 */
#include "NyxKeyCodes.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_mouse.h>

namespace Nyx {

namespace {

struct SpecialEntry {
    SDL_Keycode sym;
    int code;
};

constexpr SpecialEntry special_keys[] = {
    {SDLK_F1, KEY_F1},         {SDLK_F2, KEY_F2},           {SDLK_F3, KEY_F3},     {SDLK_F4, KEY_F4},
    {SDLK_F5, KEY_F5},         {SDLK_F6, KEY_F6},           {SDLK_F7, KEY_F7},     {SDLK_F8, KEY_F8},
    {SDLK_F9, KEY_F9},         {SDLK_F10, KEY_F10},         {SDLK_LEFT, KEY_LEFT}, {SDLK_UP, KEY_UP},
    {SDLK_RIGHT, KEY_RIGHT},   {SDLK_DOWN, KEY_DOWN},       {SDLK_PAGEUP, KEY_PAGE_UP},
    {SDLK_PAGEDOWN, KEY_PAGE_DOWN}, {SDLK_HOME, KEY_HOME},  {SDLK_END, KEY_END},
};

// Keys that send nothing on their own: modifiers change the codes of others.
bool isModifierKey(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
        case SDLK_CAPSLOCK: case SDLK_MODE: case SDLK_NUMLOCKCLEAR:
            return true;
        default:
            return false;
    }
}

// 0 means not special, and keyCode() tests for that, so no code in the table may be 0.
int specialCode(SDL_Keycode sym) {
    for (SpecialEntry const& e : special_keys)
        if (e.sym == sym) return e.code;
    return 0;
}

// Characters of keys that SDL gives no character for.
int nonCharacterKey(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_KP_0: return '0';
        case SDLK_KP_1: return '1';
        case SDLK_KP_2: return '2';
        case SDLK_KP_3: return '3';
        case SDLK_KP_4: return '4';
        case SDLK_KP_5: return '5';
        case SDLK_KP_6: return '6';
        case SDLK_KP_7: return '7';
        case SDLK_KP_8: return '8';
        case SDLK_KP_9: return '9';
        case SDLK_KP_PERIOD: return '.';
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        case SDLK_KP_EQUALS: return '=';
        case SDLK_KP_ENTER: return enter_char;
        case SDLK_KP_CLEAR: case SDLK_CLEAR: return 0x1B;
        case SDLK_INSERT: case SDLK_HELP: return help_char;
        default:
            break;
    }
    // Two ranges, because SDL's codes for F12 and F13 are not adjacent and other keys lie between
    // them.
    if ((sym >= SDLK_F11 && sym <= SDLK_F12) || (sym >= SDLK_F13 && sym <= SDLK_F24)) return function_key_char;
    return 0;
}

// Shifted characters of the US layout; SDL names only the unshifted one.
int shiftedPunctuation(int c) {
    // The strings pair up by position: '2' is at index 2, where shifted holds '@'. A character not
    // in plain comes back unchanged.
    static char const plain[] = "`1234567890-=[]\\;',./";
    static char const shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    for (int i = 0; plain[i]; ++i)
        if (plain[i] == c) return shifted[i];
    return c;
}

bool isLowerLetter(int c) {
    // ASCII and Latin-1 lower-case letters (0xF7 is the division sign).
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

}  // namespace

int modifierOffset(int mod) {
    int offset = 0;
    if (mod & KMOD_GUI) offset += control_offset;
    if (mod & KMOD_CTRL) offset += command_offset;
    if (mod & KMOD_ALT) offset += option_offset;
    return offset;
}

int keyChar(int sym, int mod) {
    int c;
    // Keys with this bit have no character of their own. Their result ignores Shift and Super, so
    // keypad 1 stays '1'.
    if (sym & SDLK_SCANCODE_MASK) {
        c = nonCharacterKey(sym);
    } else {
        if (sym <= 0) return 0;
        c = sym & 0xFF;
        bool const shift = (mod & KMOD_SHIFT) != 0;
        if (isLowerLetter(c)) {
            // Shift and Caps Lock together still give a capital: 'a' (0x61) becomes 'A' (0x41),
            // and 0xE9 becomes 0xC9.
            if (shift || (mod & KMOD_CAPS)) c -= 0x20;
        } else if (shift) {
            c = shiftedPunctuation(c);
        }
        // Super is the Control of the scheme: control characters.
        if ((mod & KMOD_GUI) && ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_'))) c &= 0x1F;
    }
    return c;
}

// Gives -1 for keys that send nothing, because 0 is a valid character code. Super+a gives (0x61 &
// 0x1F) + control_offset, that is 1 + control_offset. shift_offset is added to special keys only,
// since in a character Shift already shows: Shift+Alt+F1 gives KEY_F1 + shift_offset +
// option_offset.
int keyCode(int sym, int mod) {
    if (isModifierKey(sym)) return -1;
    if (int special = specialCode(sym)) {
        return special + ((mod & KMOD_SHIFT) ? shift_offset : 0) + modifierOffset(mod);
    }
    // Character keys always send (Super+@ gives the control character 0);
    // other keys only when they translate to something.
    bool const character_key = !(sym & SDLK_SCANCODE_MASK);
    if (character_key ? sym <= 0 : nonCharacterKey(sym) == 0) return -1;
    return (keyChar(sym, mod) & 0xFF) + modifierOffset(mod);
}

int buttonCode(int sdl_button, int mod) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return (mod & KMOD_GUI) ? BUTTON_RIGHT : BUTTON_LEFT;
        case SDL_BUTTON_RIGHT: return BUTTON_RIGHT;
        case SDL_BUTTON_MIDDLE: return BUTTON_MIDDLE;
        default: return BUTTON_NONE;
    }
}

int dragButtonCode(unsigned state_mask, int mod) {
    // With several buttons held, the first in this order wins, so left and right together count as
    // left. The X buttons end as BUTTON_NONE.
    static int const order[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    for (int b : order)
        if (state_mask & SDL_BUTTON(b)) return buttonCode(b, mod);
    return BUTTON_NONE;
}

}  // namespace Nyx
