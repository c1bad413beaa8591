// text_cp437.h -- the game's text encoding: chat, names and server messages travel as code page 437
// bytes; the programs convert at their edges (typed characters, command lines, logs)
#pragma once

#include <cstddef>
#include <cstdint>

/// The Unicode code point of a code page 437 byte. Bytes below 0x80 are ASCII (control bytes stay
/// themselves); above, the page's letters, signs and box pieces.
uint32_t cp437_decode(uint8_t byte);

/// The byte of code point `c`, or -1 when the page has no such character.
int cp437_encode(uint32_t c);

/// The UTF-8 of a zero-terminated code page 437 text, in `out` of `out_size` bytes (always terminated;
/// a character that does not fit whole is left out). Returns the length written.
size_t cp437_to_utf8(const char* text, char* out, size_t out_size);

/// The code page 437 text of a zero-terminated UTF-8 text: characters the page lacks and malformed
/// sequences are dropped, never replaced by another character. Returns the length written. `out` may be
/// `text` itself: the result is never longer.
size_t cp437_from_utf8(const char* text, char* out, size_t out_size);
