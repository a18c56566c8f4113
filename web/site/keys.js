// KeyboardEvent.code to the USB HID usage of the key (keyboard page 07h),
// which the front end turns into the PC/AT keyboard's scan codes
// (host::KeyForUsbUsage): the key's place on the keyboard, whatever the
// layout prints on it.
'use strict';

const korvanUsage = (() => {
  const usage = {};
  'abcdefghijklmnopqrstuvwxyz'.split('').forEach((letter, i) => { usage['Key' + letter.toUpperCase()] = 0x04 + i; });
  '1234567890'.split('').forEach((digit, i) => { usage['Digit' + digit] = 0x1E + i; });
  for (let i = 1; i <= 12; ++i) usage['F' + i] = 0x39 + i;
  Object.assign(usage, {
    Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C, Minus: 0x2D, Equal: 0x2E,
    BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33, Quote: 0x34, Backquote: 0x35,
    Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39, PrintScreen: 0x46, ScrollLock: 0x47, Pause: 0x48,
    Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D, PageDown: 0x4E, ArrowRight: 0x4F,
    ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55,
    NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58, Numpad1: 0x59, Numpad2: 0x5A, Numpad3: 0x5B,
    Numpad4: 0x5C, Numpad5: 0x5D, Numpad6: 0x5E, Numpad7: 0x5F, Numpad8: 0x60, Numpad9: 0x61, Numpad0: 0x62,
    NumpadDecimal: 0x63, IntlBackslash: 0x64, ControlLeft: 0xE0, ShiftLeft: 0xE1, AltLeft: 0xE2,
    ControlRight: 0xE4, ShiftRight: 0xE5, AltRight: 0xE6,
  });
  return usage;
})();

// Entries of the key ring (web_front_end.h): a key, a release, a button.
const korvanKeyRelease = 0x10000;
const korvanButton = 0x20000;
const korvanButtons = {pause: 1, next: 2, previous: 3, volumeUp: 4, volumeDown: 5, stop: 0x100};

// Puts one entry in the ring [written, read, entries...]; false when full.
function korvanQueue(ring, entry) {
  const written = Atomics.load(ring, 0);
  if (((written - Atomics.load(ring, 1)) | 0) >= ring.length - 2) return false;
  ring[2 + (written % (ring.length - 2))] = entry;
  Atomics.store(ring, 0, written + 1);
  return true;
}
