// Value text against the slow reference of the tests (exact decimal
// expansion by big-integer arithmetic): any 8-byte pattern, any precision.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/value_text.h"
#include "reference_value_text.h"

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
    return 0;
}
