#pragma once
// Text conversions that stored values and archive names have always been read with.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Spaces and control characters (bytes up to ' ') off both ends.
std::string_view trimBlanksAndControls(std::string_view s);

// The lines of a text, split at '\n', each without a '\r' that ended it; an empty text has none.
std::vector<std::string_view> lines(std::string_view text);

// Leading blanks, an optional sign, then decimal digits, or hexadecimal digits (either case)
// behind "$", "x", "X", "0x" or "0X". Anything else (the empty text, trailing characters, a value
// outside int) throws std::invalid_argument.
int strToInt(std::string_view s);

// The first n characters of a UTF-8 text (all of it when shorter); a character is never cut.
std::string_view firstChars(std::string_view s, std::size_t n);

// Length in UTF-16 code units, the unit in which the stored files' tools count characters.
std::size_t utf16Length(std::string_view s);

} // namespace platform
