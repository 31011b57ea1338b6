#include "platform/byte_source.h"

#include <algorithm>
#include <cstring>

namespace rastex {

namespace {

constexpr std::size_t direct_read_bytes = std::size_t{1} << 16;

// Reads the next n bytes into the block (n <= its size), once all of the
// last ones have been served.
void refill(byte_source& s, std::size_t n)
{
    s.pos = 0;
    s.end = std::fread(s.block.data(), 1, n, s.file);
    s.taken += s.end;
    s.ended = s.end < n;
}

} // namespace

byte_source make_byte_source(std::FILE* file, std::size_t block_size)
{
    byte_source s;
    s.file = file;
    s.block.resize(std::max(block_size, max_look_ahead));
    // Our block is the buffer: each read of the system's then fills it
    // whole, and no byte is copied twice.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return s;
}

std::string_view look_ahead(byte_source& s, std::size_t n)
{
    // Just the bytes looked at: a reader whose requests go straight to its
    // own buffer, as the text reader's do, then never touches the rest of
    // the block, each page of which would cost the system a fault.
    if (s.pos == 0 && s.end == 0 && !s.ended) {
        refill(s, max_look_ahead);
    }
    return std::string_view(s.block.data() + s.pos, std::min(n, s.end - s.pos));
}

std::size_t read_bytes(byte_source& s, char* out, std::size_t n)
{
    std::size_t got = 0;
    for (;;) {
        const std::size_t take = std::min(n - got, s.end - s.pos);
        std::memcpy(out + got, s.block.data() + s.pos, take);
        s.pos += take;
        got += take;
        if (got == n || s.ended) {
            return got;
        }
        // What would take most of a block, or is worth a system call of
        // its own, goes straight to the caller (the text reader's window,
        // a job's values), so that its bytes are copied once; the rest of
        // it too, however little, as the block would otherwise be filled
        // again for those few bytes and serve every request after it.
        if (n >= std::min(s.block.size() / 2, direct_read_bytes)) {
            const std::size_t want = n - got;
            const std::size_t direct = std::fread(out + got, 1, want, s.file);
            s.taken += direct;
            s.ended = direct < want;
            return got + direct;
        }
        refill(s, s.block.size());
    }
}

std::size_t stream_aligned_lead(const byte_source& s, const char* out)
{
    // The block's bytes are served first; the stream's follow from where
    // it stands.
    const std::uint64_t first_direct = s.taken - (s.end - s.pos);
    return static_cast<std::size_t>((first_direct - reinterpret_cast<std::uintptr_t>(out)) % 64);
}

} // namespace rastex
