/*
 * Turns the bytes of a binary grid into host-order numbers. The reads of header and cells go
 * through read_values, which takes bytes from the source and hands the whole values to to_native
 * for swapping. The sentinel tests and first_binary_value instead decode a prefix already in
 * memory, so they use up no input. Reading moves the source forward, so the header must be read
 * before the cells.
 */
#include "input/binary_grid.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rastex {

namespace {

constexpr double sentinel = -9999.0;

constexpr std::uint32_t swapped(std::uint32_t w)
{
    // 0x11223344 becomes 0x44332211.
    return (w >> 24) | ((w >> 8) & 0xFF00U) | ((w << 8) & 0xFF0000U) | (w << 24);
}

constexpr std::uint64_t swapped(std::uint64_t w)
{
    return std::uint64_t{swapped(static_cast<std::uint32_t>(w))} << 32 | swapped(static_cast<std::uint32_t>(w >> 32));
}

// Values stored in the given byte order, made the host's: whole words
// swapped, which the compilers turn into byte shuffles of many at once.
template <class T>
void to_native(T* values, std::size_t count, std::endian order)
{
    if (order == std::endian::native) {
        return;
    }
    using word = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    static_assert(sizeof(word) == sizeof(T));
    for (std::size_t i = 0; i < count; ++i) {
        word w;
        // Copied through memcpy because reading a float or double through an integer pointer would
        // break the aliasing rules.
        std::memcpy(&w, values + i, sizeof w);
        w = swapped(w);
        std::memcpy(values + i, &w, sizeof w);
    }
}

// Reads up to `count` whole values; the bytes of a last partial one are
// used up.
template <class T>
std::size_t read_values(byte_source& in, T* values, std::size_t count, std::endian order = std::endian::little)
{
    // The division drops a partial value: 20 bytes read as doubles give 2 values.
    std::size_t got = read_bytes(in, reinterpret_cast<char*>(values), count * sizeof(T)) / sizeof(T);
    to_native(values, got, order);
    return got;
}

// Value k (from 0) of the first bytes, read as a little-endian T.
template <class T>
T value_at(std::string_view first_bytes, std::size_t k)
{
    T value;
    std::memcpy(&value, first_bytes.data() + k * sizeof(T), sizeof(T));
    to_native(&value, 1, std::endian::little);
    return value;
}

} // namespace

bool test_double_sentinel(std::string_view first_bytes)
{
    // The size is tested first, as value_at checks no bounds and reads bytes 40 to 47 here.
    return first_bytes.size() >= double_sentinel_bytes && value_at<double>(first_bytes, 5) == sentinel;
}

bool test_single_sentinel(std::string_view first_bytes)
{
    return first_bytes.size() >= single_sentinel_bytes &&
           value_at<float>(first_bytes, 5) == static_cast<float>(sentinel);
}

// Any type other than double_ is read as 4-byte values; the caller must ensure that value k lies
// within the bytes.
double first_binary_value(std::string_view first_bytes, grid_type type, std::size_t k)
{
    return type == grid_type::double_ ? value_at<double>(first_bytes, k) : value_at<float>(first_bytes, k);
}

bool read_binary_header(byte_source& in, grid_type type, grid_header& header)
{
    if (type == grid_type::double_) {
        return read_values(in, header.values.data(), header.values.size()) == header.values.size();
    }
    // Four-byte values need their own array before widening; a short read thus leaves the header
    // untouched.
    float scratch[12] = {};
    if (read_values(in, scratch, 12) != 12) {
        return false;
    }
    for (std::size_t k = 0; k < 12; ++k) {
        header.values[k] = scratch[k];
    }
    header.four_byte_values = true;
    return true;
}

std::size_t read_binary_values(byte_source& in, std::span<double> out, std::endian order)
{
    return read_values(in, out.data(), out.size(), order);
}

std::size_t read_binary_values(byte_source& in, std::span<float> out, std::endian order)
{
    return read_values(in, out.data(), out.size(), order);
}

bool skip_binary_bytes(byte_source& in, std::uint64_t count)
{
    char scratch[4096];
    while (count > 0) {
        // Compared in 64 bits before narrowing, so a large count is not cut: 10000 bytes go as
        // 4096, 4096 and 1808.
        const std::size_t want = count < sizeof scratch ? static_cast<std::size_t>(count) : sizeof scratch;
        if (read_bytes(in, scratch, want) != want) {
            return false;
        }
        count -= want;
    }
    return true;
}

} // namespace rastex
