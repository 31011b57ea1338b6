// File names between the run, which holds them as bytes, and Windows,
// which names files in UTF-16. The run's bytes for a Windows name are its
// UTF-8, stretched (as WTF-8) to the lone surrogates that Windows names
// may hold, so every name survives the round trip. Plain string work,
// the same and testable on every system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rastex {

std::string wtf8_from_utf16(std::u16string_view name);

// The inverse of wtf8_from_utf16; a byte that starts no sequence becomes
// U+FFFD.
std::u16string utf16_from_wtf8(std::string_view name);

// Windows opens paths of this many characters or more only in the
// extended-length form.
inline constexpr std::size_t windows_path_limit = 260;

// The name typed on a line at a console, as the console delivers it in
// UTF-16: the characters up to the line end (LF, with a CR before it
// dropped) or up to a Ctrl-Z, which ends the input, in the run's bytes.
// False when the input ended before any character was typed.
bool name_from_console_line(std::u16string_view typed, std::string& name);

// The extended-length form of a full path (C:\dir\file, or \\server\share\file):
// \\?\C:\dir\file, \\?\UNC\server\share\file. A path in that form, or a
// device path (\\.\), is returned as it is.
std::u16string extended_length_path(std::u16string_view full_path);

} // namespace rastex
