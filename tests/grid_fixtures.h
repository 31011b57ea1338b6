// Small grids built in memory for the tests: binary grids of either width
// with a chosen header, and helpers to put bytes in and take them out of
// temporary files.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace rastex_test {

// The little-endian bytes of a float or double, whatever the host's order.
template <class T>
std::string little_endian_bytes(T t)
{
    std::string raw(sizeof(T), '\0');
    std::memcpy(raw.data(), &t, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        std::reverse(raw.begin(), raw.end());
    }
    return raw;
}

// Little-endian bytes of a binary grid whose values have type T (float or
// double): the twelve header values, then the cells row after row.
template <class T>
std::string binary_grid(std::vector<double> header, const std::vector<double>& cells)
{
    header.resize(12, 0.0);
    std::string bytes;
    for (double v : header) {
        bytes += little_endian_bytes(static_cast<T>(v));
    }
    for (double v : cells) {
        bytes += little_endian_bytes(static_cast<T>(v));
    }
    return bytes;
}

// A temporary file holding bytes, opened for reading at its first byte.
inline std::FILE* file_with(const std::string& bytes)
{
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Everything a temporary file holds, read from its first byte.
inline std::string contents_of(std::FILE* f)
{
    std::rewind(f);
    std::string bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
    }
    return bytes;
}

} // namespace rastex_test
