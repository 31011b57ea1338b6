// A stream read in large blocks, and a few of its first bytes taken ahead:
// the input's kind is told by its first bytes, and the reader of that kind
// then gets those bytes first and the rest of the stream after them.
// Nothing is rewound, so pipes and other streams that cannot go back serve
// as well as files; and after the bytes taken ahead, every read of the
// system's is a block, or what a large request needs beyond the block,
// however small the rows are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/byte_buffer.h"

namespace rastex {

inline constexpr std::size_t max_look_ahead = 64;

// The size of the blocks read, as the output is written in blocks of this
// size too.
inline constexpr std::size_t source_block_size = std::size_t{1} << 20;

struct byte_source {
    std::FILE* file = nullptr;
    byte_buffer block; // block[pos, end) is read and still to be served
    std::size_t pos = 0;
    std::size_t end = 0;
    std::uint64_t taken = 0; // bytes the stream has given, into the block or straight out
    bool ended = false;      // the stream has given all it will: its end, or an error
};

// A source over the file, which it reads in blocks of block_size bytes
// (at least max_look_ahead) through no buffer of the C library's.
byte_source make_byte_source(std::FILE* file, std::size_t block_size = source_block_size);

// The stream's first n bytes (n <= max_look_ahead), fewer when it is
// shorter; they stay to be read. Only before anything has been read.
std::string_view look_ahead(byte_source& s, std::size_t n);

// Reads up to n bytes into out: what the block holds, then the stream's;
// the rest of a request of 64 KiB or half a block, whichever is less, or
// more goes straight into out.
// Fewer only at the end of the stream or on a read error.
std::size_t read_bytes(byte_source& s, char* out, std::size_t n);

// How far past `out` a buffer that read_bytes fills should begin, in
// [0, 64), so that the bytes that go straight from the stream land at the
// same place within 64 bytes as they have in it: the system's copy into
// the buffer then runs at full speed. AMD's processors, at least, copy
// several times slower where the destination lies a few bytes past the
// source within a page, as a window's text kept from the last read would
// otherwise place it, read after read.
std::size_t stream_aligned_lead(const byte_source& s, const char* out);

} // namespace rastex
