// Numbers longer than the text reader's window, read in bounded memory: a
// run of digits of any length gives the same value as if it were held
// whole, since correct rounding needs only the first 800 significant
// digits and whether any digit after them is not zero.
#pragma once

#include "input/number_scan.h"
#include "platform/text_input.h"

namespace rastex {

// Reads the number at the reader's position, whose start fills the window
// (scan_number asked for more text than the window can hold), and moves
// past it. The result is what scan_number would give for the whole
// number; its length is 0, as the reader has already moved.
number_scan read_long_number(text_reader& in);

} // namespace rastex
