// A stream read through a few bytes taken ahead: the input's kind is told
// by its first bytes, and the reader of that kind then gets those bytes
// first and the rest of the stream after them. Nothing is rewound, so
// pipes and other streams that cannot go back serve as well as files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace rastex {

inline constexpr std::size_t max_look_ahead = 64;

struct byte_source {
    std::FILE* file = nullptr;
    std::array<char, max_look_ahead> ahead{};
    std::size_t ahead_pos = 0; // ahead[ahead_pos, ahead_end) is still to be read
    std::size_t ahead_end = 0;
};

byte_source make_byte_source(std::FILE* file);

// The stream's first n bytes (n <= max_look_ahead), fewer when it is
// shorter; they stay to be read. Only before anything has been read.
std::string_view look_ahead(byte_source& s, std::size_t n);

// Reads up to n bytes into out: the bytes taken ahead, then the stream's.
// Fewer only at the end of the stream or on a read error.
std::size_t read_bytes(byte_source& s, char* out, std::size_t n);

} // namespace rastex
