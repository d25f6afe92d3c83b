// The text of a queued command as a save writes it: every character kept
// through the scenario reader, which ends a line's text at " #" (a comment),
// drops trailing blanks and takes no control characters.
#pragma once

#include <string>

namespace commands {

// "%" followed by two hexadecimal digits for "%", "#", a control character
// and a trailing blank; every other character as it is.
std::string EncodeSavedCommand(const std::string& text);

// The reverse: each "%" with two hexadecimal digits becomes that character
// (but "%00", a NUL, stays as written); any other "%" stays as it is.
std::string DecodeSavedCommand(const std::string& text);

}  // namespace commands
