// SPDX-License-Identifier: GPL-3.0-or-later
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

/// The same for at most `length` bytes of `text`, with `missing` in place of each character the page
/// lacks or malformed sequence (0: dropped), as text is shown: a '?' says something was there.
size_t cp437_from_utf8_n(const char* text, size_t length, char* out, size_t out_size, char missing);

/// What utf8_decode gives for a malformed sequence.
constexpr uint32_t UTF8_MALFORMED = 0xFFFFFFFF;

/// The UTF-8 of code point `c` in `out`, terminated; returns its length (1 to 4), 0 for a value that is
/// no character (a UTF-16 half, past U+10FFFF).
size_t utf8_encode(uint32_t c, char out[5]);

/// The character at the start of the `length` bytes of `text`: sets `*c` (UTF8_MALFORMED for a
/// malformed, overlong or cut sequence) and returns the bytes it takes, at least 1 when `length` > 0.
/// A malformed sequence takes only the bytes up to where it went wrong.
size_t utf8_decode(const char* text, size_t length, uint32_t* c);

/// Bytes of the first `characters` characters of zero-terminated `text`.
size_t utf8_prefix(const char* text, size_t characters);

/// The longest player name in characters; each is one byte on the wire.
constexpr size_t PLAYER_NAME_MAX = 15;

/// Room for a player name in UTF-8: every character of the page takes at most three bytes.
constexpr size_t PLAYER_NAME_UTF8_SIZE = 3 * PLAYER_NAME_MAX + 1;

/// UTF-8 `text` as a player name within the wire's limits, in UTF-8: only characters code page 437
/// holds, without control characters (others dropped), no blanks at either end, at most PLAYER_NAME_MAX
/// characters (and what fits `out`, whole characters only). Returns its length; 0 when nothing is left.
size_t player_name_clean(const char* text, char* out, size_t out_size);
