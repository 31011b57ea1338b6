/*
 * Recognises the value width of a binary grid from its first bytes, then reads the header and the
 * rows into native doubles. The sentinel tests look at a view and use up no input, while the reads
 * move the source forward, so the header has to be taken before the first row and with the same
 * grid type. Reads put raw bytes straight into the destination array and fix their byte order in
 * place; 4-byte rows go through a staging row and are widened from it.
 */
#include "input/binary_grid.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rastex {

namespace {

// Exact as a float and as a double, so both tests can compare with ==.
constexpr double sentinel = -9999.0;

template <class T>
void from_little_endian(T* values, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char bytes[sizeof(T)];
            std::memcpy(bytes, values + i, sizeof(T));
            std::reverse(bytes, bytes + sizeof(T));
            std::memcpy(values + i, bytes, sizeof(T));
        }
    } else {
        (void)values;
        (void)count;
    }
}

// Reads up to `count` whole values; the bytes of a last partial one are
// used up.
template <class T>
std::size_t read_values(byte_source& in, T* values, std::size_t count)
{
    // The division drops a partial last value, so only whole values are put in native order.
    std::size_t got = read_bytes(in, reinterpret_cast<char*>(values), count * sizeof(T)) / sizeof(T);
    from_little_endian(values, got);
    return got;
}

// Value k (from 0) of the first bytes, read as a little-endian T.
template <class T>
T value_at(std::string_view first_bytes, std::size_t k)
{
    T value;
    // Copied because the view's bytes need not be aligned for T; the caller checks first that
    // value k lies within them.
    std::memcpy(&value, first_bytes.data() + k * sizeof(T), sizeof(T));
    from_little_endian(&value, 1);
    return value;
}

// Reads up to `count` values into buffer, growing it only when it is full.
template <class T>
row_read read_growing(byte_source& in, std::vector<T>& buffer, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        // A buffer kept from an earlier row is filled before it grows. From empty, 10000 columns
        // take sizes 4096, 8192 and 10000, each step only once the previous size is full.
        if (got == buffer.size() && !resize_row(buffer, grown_row_size(got, count))) {
            return {static_cast<std::int32_t>(got), true};
        }
        // The buffer may be longer than this row, hence the limit to count.
        std::size_t want = std::min(count, buffer.size()) - got;
        std::size_t n = read_values(in, buffer.data() + got, want);
        got += n;
        if (n < want) {
            break;
        }
    }
    return {static_cast<std::int32_t>(got), false};
}

} // namespace

bool test_double_sentinel(std::string_view first_bytes)
{
    return first_bytes.size() >= double_sentinel_bytes && value_at<double>(first_bytes, 5) == sentinel;
}

bool test_single_sentinel(std::string_view first_bytes)
{
    return first_bytes.size() >= single_sentinel_bytes &&
           value_at<float>(first_bytes, 5) == static_cast<float>(sentinel);
}

bool read_binary_header(byte_source& in, grid_type type, grid_header& header)
{
    if (type == grid_type::double_) {
        return read_values(in, header.values.data(), header.values.size()) == header.values.size();
    }
    // Read aside, so that a short input leaves the header unchanged.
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

row_read read_binary_row(byte_source& in, grid_type type, std::int32_t columns, std::vector<double>& input_row,
                         std::vector<float>& staging_row)
{
    const std::size_t count = static_cast<std::size_t>(columns);
    if (type == grid_type::double_) {
        const row_read got = read_growing(in, input_row, count);
        // Shrinking allocates nothing, so this needs no resize_row.
        input_row.resize(static_cast<std::size_t>(got.values)); // never larger
        return got;
    }
    const row_read got = read_growing(in, staging_row, count);
    // The staging row keeps its size for later rows; only input_row is cut to the values read.
    // When memory runs out here, input_row stays as it was.
    if (got.out_of_memory || !resize_row(input_row, static_cast<std::size_t>(got.values))) {
        return {got.values, true};
    }
    for (std::size_t j = 0; j < input_row.size(); ++j) {
        input_row[j] = staging_row[j];
    }
    return got;
}

std::size_t read_binary_values(byte_source& in, std::span<double> out)
{
    return read_values(in, out.data(), out.size());
}

std::size_t read_binary_values(byte_source& in, std::span<float> out)
{
    return read_values(in, out.data(), out.size());
}

} // namespace rastex
