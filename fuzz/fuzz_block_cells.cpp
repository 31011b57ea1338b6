// The cells of text blocks: every block route reads the same cells as
// the scan of one number at a time does, stopping where it stops, and
// every cell that a block reader converts itself (a plain decimal) has
// the value that strtod gives for its text; with the text followed by
// white space, and with the window ending at the text's last byte.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/grid_cell.h"
#include "input/block_cells.h"
#include "input/number_scan.h"
#include "targets/routes.h"

namespace {

bool white(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct cells_read {
    std::vector<std::uint64_t> bits;
    std::size_t stop = 0; // where reading ended: the text's end or an item that is no number
    bool operator==(const cells_read&) const = default;
};

// One number at a time: white space, then scan_number.
cells_read read_by_scan(std::string_view text)
{
    cells_read got;
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && white(text[at])) {
            ++at;
        }
        if (at == text.size()) {
            break;
        }
        const rastex::number_scan scan = rastex::scan_number(text.substr(at), true);
        if (scan.outcome != rastex::number_scan::number) {
            break;
        }
        got.bits.push_back(std::bit_cast<std::uint64_t>(scan.value));
        at += scan.length;
    }
    got.stop = at;
    return got;
}

// By a block route, the scan taking over where the route stops; its own
// cells checked against strtod. Padded, white space follows the text, so
// that blocks reach its end; otherwise the window ends where the text
// does, at the end of libFuzzer's exact-size copy, past which
// AddressSanitizer lets nothing read.
cells_read read_by_blocks(const rastex::route_kernels* route, std::string_view text, bool padded)
{
    std::string padded_text(text);
    padded_text.append(2 * rastex::block_room, ' ');
    const char* const begin = padded ? padded_text.data() : text.data();
    const char* const window_end = padded ? padded_text.data() + padded_text.size() : text.data() + text.size();
    const char* const end = begin + text.size();
    const rastex::block_reader read = route->read_blocks;
    std::vector<rastex::grid_cell> row(text.size() + 1);
    cells_read got;
    const char* p = begin;
    std::size_t j = 0;
    for (;;) {
        const char* from = p;
        const std::size_t first = j;
        j = read(p, window_end, row.data(), j, row.size());
        // Each cell the route converted: the tokens between from and p.
        for (std::size_t k = first; k < j; ++k) {
            while (white(*from)) {
                ++from;
            }
            const char* token_end = from;
            while (token_end < end && !white(*token_end)) {
                ++token_end;
            }
            const std::string token(from, token_end);
            const double v = std::strtod(token.c_str(), nullptr);
            if (std::bit_cast<std::uint64_t>(rastex::cell_value(row[k])) != std::bit_cast<std::uint64_t>(v) ||
                token.find_first_not_of("-.0123456789") != std::string::npos) {
                std::abort();
            }
            got.bits.push_back(std::bit_cast<std::uint64_t>(v));
            from = token_end;
        }
        while (p < end && white(*p)) {
            ++p;
        }
        if (p >= end) {
            break;
        }
        const rastex::number_scan scan =
            rastex::scan_number(std::string_view(p, static_cast<std::size_t>(end - p)), true);
        if (scan.outcome != rastex::number_scan::number) {
            break;
        }
        row[j++] = rastex::binary_cell(scan.value);
        got.bits.push_back(std::bit_cast<std::uint64_t>(scan.value));
        p += scan.length;
    }
    got.stop = static_cast<std::size_t>(std::min(p, end) - begin);
    return got;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const cells_read expected = read_by_scan(text);
    static const std::vector<const rastex::route_kernels*> routes = rastex::running_routes();
    for (const rastex::route_kernels* route : routes) {
        if (!(read_by_blocks(route, text, true) == expected) || !(read_by_blocks(route, text, false) == expected)) {
            std::abort();
        }
    }
    return 0;
}
