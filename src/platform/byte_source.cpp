#include "platform/byte_source.h"

#include <cstring>

namespace rastex {

byte_source make_byte_source(std::FILE* file)
{
    byte_source s;
    s.file = file;
    return s;
}

std::string_view look_ahead(byte_source& s, std::size_t n)
{
    if (n > s.ahead_end) {
        s.ahead_end += std::fread(s.ahead.data() + s.ahead_end, 1, n - s.ahead_end, s.file);
    }
    return std::string_view(s.ahead.data(), n < s.ahead_end ? n : s.ahead_end);
}

std::size_t read_bytes(byte_source& s, char* out, std::size_t n)
{
    std::size_t from_ahead = s.ahead_end - s.ahead_pos;
    if (from_ahead > n) {
        from_ahead = n;
    }
    std::memcpy(out, s.ahead.data() + s.ahead_pos, from_ahead);
    s.ahead_pos += from_ahead;
    if (from_ahead == n) {
        return n;
    }
    return from_ahead + std::fread(out + from_ahead, 1, n - from_ahead, s.file);
}

} // namespace rastex
