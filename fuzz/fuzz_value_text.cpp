// Value text against the slow reference of the tests (exact decimal
// expansion by big-integer arithmetic): any 8-byte pattern, any precision.
// Further bytes make a row of widened 4-byte values, which both routes of
// format_values must write as format_value writes each value. Header value
// text must give the value back in its width, in plain notation with at
// least six decimals, and be the six-decimal text wherever that does.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output/header_value.h"
#include "output/value_text.h"
#include "reference_value_text.h"
#include "targets/routes.h"

namespace {

// Equal values of equal sign: the same finite value.
template <class T>
bool same(T a, T b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

template <class T>
void check_header_value(T v)
{
    char buf[rastex::max_header_value_text];
    const std::string text(buf, rastex::format_header_value(buf, v, sizeof(T) == 4));
    const std::string six = rastex_test::reference_format_fixed6(v);
    bool ok = text == six;
    if (std::isfinite(v)) {
        T back{};
        T six_back{};
        const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        std::from_chars(six.data(), six.data() + six.size(), six_back);
        const std::size_t point = text.find('.');
        ok = read.ptr == text.data() + text.size() && same(back, v) && text.find('e') == std::string::npos &&
             point != std::string::npos && text.size() - point - 1 >= 6 && (text == six || !same(six_back, v));
    }
    if (!ok) {
        std::fprintf(stderr, "header value %a (%zu bytes): \"%s\"\n", static_cast<double>(v), sizeof(T), text.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 12) {
        return 0;
    }
    std::uint64_t bits;
    std::int32_t precision;
    std::memcpy(&bits, data, 8);
    std::memcpy(&precision, data + 8, 4);
    // Mostly the precisions people use, sometimes any 32-bit value.
    if (size == 12) {
        precision = precision % 41 - 10;
    }
    const double v = std::bit_cast<double>(bits);
    char buf[rastex::max_value_text];
    const std::string text(buf, rastex::format_value(buf, v, precision));
    const std::string expected = rastex_test::reference_format_value(v, precision);
    const std::string fixed(buf, rastex::format_fixed6(buf, v));
    const std::string expected_fixed = rastex_test::reference_format_fixed6(v);
    if (text != expected || fixed != expected_fixed) {
        std::fprintf(stderr, "%a at %d: \"%s\" / \"%s\", reference \"%s\" / \"%s\"\n", v, precision, text.c_str(),
                     fixed.c_str(), expected.c_str(), expected_fixed.c_str());
        std::abort();
    }

    check_header_value(v);
    float narrow;
    std::memcpy(&narrow, data, 4);
    check_header_value(narrow);

    // The row at every precision the vector routes take, from the default
    // (0 and below) to past 17.
    const auto row_precision = static_cast<std::int32_t>(static_cast<std::uint32_t>(precision) % 23) - 1;
    std::vector<double> row;
    for (std::size_t at = 12; at + 4 <= size && row.size() < 64; at += 4) {
        float f;
        std::memcpy(&f, data + at, 4);
        row.push_back(f);
    }
    std::string each;
    for (double value : row) {
        each.append(buf, rastex::format_value(buf, value, row_precision));
        each.push_back('\t');
    }
    std::vector<char> texts(row.size() * (rastex::max_value_text + 1) + 1);
    static const std::vector<const rastex::route_kernels*> routes = rastex::running_routes();
    for (const rastex::route_kernels* route : routes) {
        const std::string batch(texts.data(), route->values(texts.data(), row, row_precision));
        if (batch != each) {
            std::fprintf(stderr, "row at %d, route %s: \"%s\", each alone \"%s\"\n", row_precision, route->name,
                         batch.c_str(), each.c_str());
            std::abort();
        }
    }
    // And by the process's own choice, which format_values makes.
    if (std::string(texts.data(), rastex::format_values(texts.data(), row, row_precision)) != each) {
        std::fprintf(stderr, "row at %d by format_values: not as each alone\n", row_precision);
        std::abort();
    }
    return 0;
}
