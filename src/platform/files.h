// Opening the named files, and the checks on names that the system's own
// open calls do not make the same way everywhere.
//
// The run holds every name as bytes. On Windows these are the UTF-8 (WTF-8)
// of the UTF-16 names the system uses (see wide_names.h), so any name a
// user can type opens, whatever the code page, and paths of any length
// open too. Messages show a name in the console's code page there, as
// display_name gives it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rastex {

// The name that stands for standard input as the input grid and for
// standard output as the output grid, on every system; a file of that
// name is still reached as ./-.
inline constexpr std::string_view standard_stream_name = "-";

// Opens a file for reading bytes. A directory is refused as Windows
// refuses it, whatever the system allows.
std::FILE* open_input_file(const std::string& name);

// Creates or truncates a file for writing bytes.
std::FILE* open_output_file(const std::string& name);

// The size of an open regular file; none for a pipe, a device or anything
// else whose size is not its content.
std::optional<std::uint64_t> regular_file_size(std::FILE* file);

// The name with its last extension (from the last dot of its last
// component) replaced by "." and `extension`, or with those added when it
// has none: with_extension("dem.flt", "hdr") is "dem.hdr". On Windows,
// which drops the dots and spaces that end a name, those first
// ("dem.flt." is dem.flt).
std::string with_extension(const std::string& name, std::string_view extension);

// The name's last extension, without its dot, as with_extension finds it:
// "flt" for "dem.flt", empty for "dem".
std::string extension_of(const std::string& name);

// The regular file beside `name` that with_extension names, its extension
// in any letter case: on Windows as the file system finds it; elsewhere
// the name in lower case first, then in capitals, then any other spelling
// the folder holds (the first in byte order). None when there is no such
// file, or it is `name` itself.
std::optional<std::string> find_beside(const std::string& name, std::string_view extension);

// True when both names lead to one existing file, by whatever spelling
// or link.
bool names_same_file(const std::string& a, const std::string& b);

// True when the name leads to a regular file or to nothing yet: a name
// that a file may be written to without reaching a pipe, a device or a
// folder.
bool names_regular_file_or_nothing(const std::string& name);

// The first `limit` bytes of a named regular file, or all it holds when
// it is shorter; false when it cannot be opened or read.
bool read_file_start(const std::string& name, std::size_t limit, std::string& bytes);

// True when the name leads to the very object that is open as `file`: the
// same regular file, pipe, FIFO or device, through links and names such
// as /dev/stdin or /dev/fd/3 too. A name that leads nowhere yet is never
// an open file.
bool names_open_file(const std::string& name, std::FILE* file);

// True when two open streams are one object: standard input read as the
// grid, say.
bool same_open_file(std::FILE* a, std::FILE* b);

// Writes the pieces in order to an unbuffered stream, in as few system
// calls as the system allows (one writev for up to 1024 pieces on POSIX);
// returns how many bytes arrived, all of them unless the system refused
// the rest.
std::size_t write_pieces(std::FILE* file, std::span<const std::string_view> pieces);

// The bytes that show a name in messages: the name itself, and on Windows
// the name in the ANSI code page, with "?" for each character the code
// page cannot show.
std::string display_name(const std::string& name);

// Reads one line typed at the prompt and gives it as the run holds names.
// On Windows a console delivers it in UTF-16, so any name opens as typed;
// from a file or a pipe its bytes are taken in the ANSI code page. False
// when the input has ended before any character.
bool read_console_name(std::FILE* in, std::string& name);

// Makes standard input, output and error pass bytes unchanged, so that
// only our own text layer translates line ends.
void set_binary_stdio();

#ifdef _WIN32
// The command line as the run takes it, from the UTF-16 arguments.
std::vector<std::string> arguments_from_utf16(int argc, wchar_t** argv);
#endif

} // namespace rastex
