// Opening the named files, and the checks on names that the system's own
// open calls do not make the same way everywhere.
#pragma once

#include <cstdio>
#include <string>

namespace rastex {

// Opens a file for reading bytes. A directory is refused as Windows
// refuses it, whatever the system allows.
std::FILE* open_input_file(const std::string& name);

// Creates or truncates a file for writing bytes.
std::FILE* open_output_file(const std::string& name);

// True when both names lead to one existing file, through links too.
bool same_file(const std::string& a, const std::string& b);

// Makes standard input and output pass bytes unchanged, so that only our
// own text layer translates line ends.
void set_binary_stdio();

} // namespace rastex
