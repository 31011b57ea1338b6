#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "guarded_text.h"
#include "input/block_cells.h"
#include "targets/routes.h"

namespace {

using rastex::route_kernels;

const std::vector<const route_kernels*> routes = rastex::running_routes();

bool white(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What the reader of one number at a time would take at a stop: here
// strtod, over the token up to the next white space.
struct token_read {
    std::vector<std::uint64_t> bits; // each cell's double
    std::vector<std::size_t> stops;  // where the block reader handed over
};

// Reads every cell of `text` by the route, taking a token by strtod
// wherever the block reader stops. Padded, the text is followed by white
// space, so that blocks reach its end; guarded, its last byte is the last
// readable one, so that a reader that reads past its window faults.
token_read read_all(const route_kernels* route, const std::string& text, bool guarded = false)
{
    std::string padded = text;
    padded.append(2 * rastex::block_room, ' ');
    const rastex_test::guarded_text fenced(guarded ? text : std::string());
    if (guarded && fenced.begin() == nullptr) {
        ADD_FAILURE() << "no pages mapped for the guarded text";
        return {};
    }
    const char* const begin = guarded ? fenced.begin() : padded.data();
    const char* const end = guarded ? fenced.end() : padded.data() + padded.size();
    const char* const text_end = begin + text.size();
    const rastex::block_reader read = route->read_blocks;
    std::vector<rastex::grid_cell> row(text.size() + 1);
    token_read got;
    const char* p = begin;
    std::size_t j = 0;
    for (;;) {
        j = read(p, end, row.data(), j, row.size());
        while (p < text_end && white(*p)) {
            ++p;
        }
        if (p >= text_end) {
            break;
        }
        got.stops.push_back(static_cast<std::size_t>(p - begin));
        const char* token_end = p;
        while (token_end < text_end && !white(*token_end)) {
            ++token_end;
        }
        const std::string token(p, token_end);
        char* after = nullptr;
        const double v = std::strtod(token.c_str(), &after);
        if (after != token.c_str() + token.size() || j == row.size()) {
            ADD_FAILURE() << "no number at " << (p - begin);
            break;
        }
        row[j++] = rastex::binary_cell(v);
        p = token_end;
    }
    for (std::size_t k = 0; k < j; ++k) {
        got.bits.push_back(std::bit_cast<std::uint64_t>(rastex::cell_value(row[k])));
    }
    return got;
}

std::vector<std::uint64_t> strtod_bits(const std::vector<std::string>& tokens)
{
    std::vector<std::uint64_t> bits;
    bits.reserve(tokens.size());
    for (const std::string& t : tokens) {
        bits.push_back(std::bit_cast<std::uint64_t>(std::strtod(t.c_str(), nullptr)));
    }
    return bits;
}

// The edges of a block and of a chunk of four: cells that end at the last
// byte or just after, start at it, fill it, or reach over several blocks
// or chunks; white space that fills blocks; cells at the lengths where
// the routes change (16, 17, 32 and 33 bytes) and the digit counts where
// they do (19, 20).
TEST(block_cells, cells_at_the_edges_of_blocks_read_as_strtod_reads_them)
{
    const std::string d63(63, '7');
    const std::vector<std::vector<std::string>> layouts = {
        {std::string(62, '0') + "1", "2"},         // a cell ending at byte 62, white space at 63
        {std::string(63, '0') + "1", "2"},         // ending at byte 63, white space just after the block
        {"1", std::string(61, ' ') + "-0.5"},      // a cell starting at byte 63
        {std::string(64, '0') + "3"},              // a cell longer than a block
        {std::string(130, ' ') + "4.25"},          // white space filling blocks
        {"1234567890.12345", "-123456789012.345"}, // 16 and 17 bytes
        {"-12345678901234567890123456789.5", "-0.00000000000000000000000000001"}, // 32 and 33 bytes
        {"1234567890123456789", "12345678901234567890"},                          // 19 and 20 digits
        {"0.1234567890123456789", "-.5", "5.", "0", "-0", "0.000"},
        // Short cells four at a time: zeros of both signs, points at either
        // end, leading zeros, 16 bytes.
        {"-.5", "5.", "0", "-0", "0.000", "-0.0", "7", "0012.50", "1234567890.12345", "-.12345678901234", "-1", "0."},
        {"1e5", "+7", "-9999", "inf", "12345678.5e-3"}, // no plain decimals but -9999: taken one at a time
    };
    for (const auto& layout : layouts) {
        std::string text;
        std::vector<std::string> tokens;
        for (const std::string& item : layout) {
            // An item may carry its white space before it.
            const std::size_t first = item.find_first_not_of(' ');
            text += item + "\t";
            tokens.push_back(item.substr(first));
        }
        for (const route_kernels* route : routes) {
            EXPECT_EQ(read_all(route, text).bits, strtod_bits(tokens)) << route->name << ": " << text;
        }
    }
}

// A window that ends at an unreadable byte, the block reader running its
// last chunk from as far back as it may (exactly block_room bytes before
// the end): cells of every length the routes take apart (four short ones,
// one of up to 16 or 32 bytes, longer ones by words), ending at every
// place in the chunk's last 40 bytes or cut by its end. No route may read
// past the window.
TEST(block_cells, read_nothing_past_the_window)
{
    std::vector<std::string> cells;
    for (std::size_t n = 1; n <= 40; ++n) {
        std::string cell(n, '7');
        if (n >= 3) {
            cell[n / 2] = '.';
        }
        cells.push_back(cell);
        std::string zeros = "-"; // leading zeros: any length by words
        zeros.append(n, '0');
        cells.push_back(zeros + '1');
    }
    for (const std::string& cell : cells) {
        for (std::size_t cell_end = rastex::cell_chunk - 40; cell_end <= rastex::cell_chunk + 8; ++cell_end) {
            if (cell_end < cell.size() + 12) {
                continue;
            }
            // Three short cells before it, so that four may go together.
            std::string text(cell_end - cell.size() - 12, ' ');
            text += "1.5 -2 3.25 ";
            text += cell;
            text.resize(static_cast<std::size_t>(rastex::block_room), ' ');
            text.back() = '9'; // a cell the chunk cuts, up to the window's end
            const std::vector<std::string> tokens = {"1.5", "-2", "3.25", cell, "9"};
            for (const route_kernels* route : routes) {
                ASSERT_EQ(read_all(route, text, true).bits, strtod_bits(tokens))
                    << route->name << ": " << cell << " ending at " << cell_end;
            }
        }
    }
}

// Malformed plain-looking cells are no cells of a block: the reader stops
// at their start, for the scan that reports them.
TEST(block_cells, stops_at_cells_that_are_no_plain_decimal)
{
    for (const std::string bad : {"1..2", "1-2", "--1", "-", ".", "1.2.3", "12a", "0x10"}) {
        const std::string text = "1 2 " + bad + " 3";
        for (const route_kernels* route : routes) {
            std::string padded = text + std::string(2 * rastex::block_room, ' ');
            std::vector<rastex::grid_cell> row(4);
            const char* p = padded.data();
            const std::size_t j = route->read_blocks(p, padded.data() + padded.size(), row.data(), 0, 4);
            // Big-endian processors leave every cell to the scan.
            const bool blocks_read = std::endian::native == std::endian::little;
            EXPECT_EQ(j, blocks_read ? 2u : 0u) << route->name << ": " << bad;
            EXPECT_EQ(p - padded.data(), blocks_read ? 4 : 0) << route->name << ": " << bad;
        }
    }
}

// Random rows: cells of every length up to 25 digits, signs and points
// anywhere a decimal has them, and runs of every kind of white space, some
// longer than a block, read by every route as strtod reads them.
TEST(block_cells, random_rows_read_as_strtod_reads_them)
{
    std::mt19937_64 rng(20261214);
    const char spaces[] = {' ', '\t', '\n', '\v', '\f', '\r'};
    for (int trial = 0; trial < 400; ++trial) {
        std::string text;
        std::vector<std::string> tokens;
        const int cells = 1 + static_cast<int>(rng() % 200);
        for (int c = 0; c < cells; ++c) {
            std::string cell = rng() % 3 == 0 ? "-" : "";
            const int digits = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 25 : 12));
            const int point = static_cast<int>(rng() % (digits + 2)); // past the digits: none
            for (int k = 0; k < digits; ++k) {
                if (k == point) {
                    cell += '.';
                }
                cell += static_cast<char>('0' + (k == 0 && rng() % 4 != 0 ? 1 + rng() % 9 : rng() % 10));
            }
            if (point == digits) {
                cell += '.';
            }
            tokens.push_back(cell);
            text += cell;
            const int run = 1 + static_cast<int>(rng() % (rng() % 20 == 0 ? 140 : 3));
            for (int k = 0; k < run; ++k) {
                text += spaces[rng() % std::size(spaces)];
            }
        }
        const std::vector<std::uint64_t> expected = strtod_bits(tokens);
        for (const route_kernels* route : routes) {
            ASSERT_EQ(read_all(route, text).bits, expected) << route->name << ": " << text;
            ASSERT_EQ(read_all(route, text, true).bits, expected) << route->name << ", guarded: " << text;
        }
    }
}

} // namespace
