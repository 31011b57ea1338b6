#include "input/text_grid_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>

#include "input/block_cells.h"
#include "input/header_fields.h"
#include "input/long_number.h"
#include "input/number_scan.h"
#include "input/text_chars.h"
#include "targets/routes.h"

namespace rastex {

namespace {

// Moves past the characters that are (or, for a word, are not) white
// space, however many; false when the input ends first.
bool skip_run(text_reader& in, bool space)
{
    for (;;) {
        const char* p = in.data.data() + in.pos;
        const char* end = in.data.data() + in.end;
        while (p != end && is_white_space(*p) == space) {
            ++p;
        }
        in.pos = static_cast<std::size_t>(p - in.data.data());
        if (p != end) {
            return true;
        }
        if (!fill_text_reader(in)) {
            return false;
        }
    }
}

bool skip_white_space(text_reader& in)
{
    return skip_run(in, true);
}

// Passes over one word; false when there is none.
bool skip_word(text_reader& in)
{
    if (!skip_white_space(in)) {
        return false;
    }
    skip_run(in, false); // a word may end with the input
    return true;
}

std::string_view window(const text_reader& in)
{
    return std::string_view(in.data.data() + in.pos, in.end - in.pos);
}

bool window_is_final(const text_reader& in)
{
    return in.at_end && !in.held_cr;
}

// Scans the number at the reader's position, reading on while the scan
// needs more text, without moving past it. need_more is left only for a
// number longer than the window can grow.
number_scan scan_at(text_reader& in)
{
    for (;;) {
        const number_scan scan = scan_number(window(in), window_is_final(in));
        if (scan.outcome != number_scan::need_more || text_window_full(in)) {
            return scan;
        }
        if (!fill_text_reader(in)) {
            return scan_number(window(in), true);
        }
    }
}

bool read_number(text_reader& in, double& value)
{
    if (!skip_white_space(in)) {
        return false;
    }
    number_scan scan = scan_number(window(in), window_is_final(in));
    if (scan.outcome == number_scan::need_more) {
        scan = scan_at(in); // the number goes on past the window
    }
    if (scan.outcome == number_scan::need_more) {
        scan = read_long_number(in);
    } else {
        in.pos += scan.length;
    }
    if (scan.outcome != number_scan::number) {
        return false;
    }
    value = scan.value;
    return true;
}

// A word of its own among the first six pairs stands for the field of its
// place in the order of the header lines, as hand-made headers have it.
constexpr std::array<header_keyword, 6> fixed_order = {
    kw_ncols, kw_nrows, kw_xllcorner, kw_yllcorner, kw_cellsize, kw_nodata_value,
};

// Which keyword the word at the reader's position is, without taking it.
// The reader stands at a word.
header_keyword peek_keyword(text_reader& in)
{
    // A word longer than every keyword is none of them.
    while (in.end - in.pos <= longest_keyword && fill_text_reader(in)) {
    }
    const char* word = in.data.data() + in.pos;
    std::size_t length = 0;
    while (in.pos + length < in.end && length <= longest_keyword && !is_white_space(word[length])) {
        ++length;
    }
    return keyword_of(std::string_view(word, length));
}

} // namespace

bool test_text_signature(std::string_view first_bytes)
{
    const std::size_t got = std::min(first_bytes.size(), text_signature_bytes);
    const char* first = first_bytes.data();
    if (got >= 4 && std::equal(first, first + 4, "ncol", [](char c, char n) { return lower_case(c) == n; })) {
        return true;
    }
    std::size_t length = 0;
    while (length < got && !is_white_space(first[length])) {
        ++length;
    }
    return length < got && keyword_of(std::string_view(first, length)) != not_a_keyword;
}

bool read_text_header(text_reader& in, grid_header& header)
{
    // The run of word and number pairs ends at the first number, which
    // begins the cells, or at a word after the sixth pair that is no
    // keyword.
    keyword_values given;
    for (std::size_t pair = 0; skip_white_space(in); ++pair) {
        if (scan_at(in).outcome != number_scan::no_digits) {
            break;
        }
        header_keyword key = peek_keyword(in);
        if (key == not_a_keyword) {
            if (pair >= fixed_order.size()) {
                break;
            }
            key = fixed_order[pair];
        }
        double value = 0;
        if (!skip_word(in) || !read_number(in, value)) {
            return false;
        }
        give_keyword(given, key, value);
    }
    return place_header(given, header);
}

chunk_cut cut_text_chunk(text_reader& in, text_chunk& chunk)
{
    const char* cut = nullptr;
    for (;;) {
        if (!text_window_full(in)) {
            fill_text_reader(in);
        }
        const char* const data = in.data.data();
        if (window_is_final(in)) {
            if (in.pos == in.end) {
                return chunk_cut::ended;
            }
            cut = data + in.end;
            break;
        }
        const char* p = data + in.end;
        while (p != data + in.pos && !is_white_space(p[-1])) {
            --p;
        }
        if (p != data + in.pos) {
            cut = p;
            break;
        }
        if (text_window_full(in)) {
            return chunk_cut::long_item;
        }
    }
    chunk.final = window_is_final(in) && cut == in.data.data() + in.end;
    chunk.data = in.data.data();
    chunk.first = in.pos;
    chunk.last = static_cast<std::size_t>(cut - in.data.data());
    in.pos = chunk.last;
    return chunk_cut::chunk;
}

bool detach_text_chunk(text_reader& in, text_chunk& chunk) noexcept
{
    if (chunk.bytes.size() != in.data.size()) {
        try {
            chunk.bytes = byte_buffer{};
            chunk.bytes.resize(in.data.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // The rest of the window, an item cut short, moves into the buffer
    // the chunk gives up.
    const std::size_t rest = in.end - in.pos;
    std::swap(chunk.bytes, in.data);
    std::memcpy(in.data.data(), chunk.bytes.data() + in.pos, rest);
    in.pos = 0;
    in.end = rest;
    return true;
}

bool read_long_cell(text_reader& in, grid_cell& cell)
{
    double value;
    if (!read_number(in, value)) {
        return false;
    }
    cell = binary_cell(value);
    return true;
}

namespace {

// The last bytes of a text, fewer than a block reader needs, through it
// too, from a copy that white space pads: a window's parts are cut at
// white space, so each has such an end, and each cell of it scanned on
// its own would cost several times what the reader takes. The text ends
// after white space, or at the input's end, which ends a number as white
// space does; so every cell reads as it would from the text.
std::size_t read_tail_blocks(block_reader read_blocks, const char*& p, const char* end, grid_cell* row, std::size_t j,
                             std::size_t stop)
{
    std::array<char, 2 * block_room> padded;
    const auto n = static_cast<std::size_t>(end - p);
    std::memcpy(padded.data(), p, n);
    std::memset(padded.data() + n, ' ', padded.size() - n);
    const char* q = padded.data();
    j = read_blocks(q, padded.data() + padded.size(), row, j, stop);
    p += std::min(n, static_cast<std::size_t>(q - padded.data()));
    return j;
}

} // namespace

chunk_cells read_chunk_cells(std::string_view text, bool final, std::vector<grid_cell>& cells)
{
    static const block_reader read_blocks = chosen_route().read_blocks;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    chunk_cells got;
    std::size_t j = 0;
    for (;;) {
        // Grown for the text's cells at once where they are as short as
        // the grids' mostly are, as every cell grown is cleared.
        if (j == cells.size() && !resize_row(cells, j + std::max(j, text.size() / 8 + 1))) {
            got.out_of_memory = true;
            break;
        }
        if (end - p >= block_room) {
            j = read_blocks(p, end, cells.data(), j, cells.size());
        }
        if (j < cells.size() && end - p < block_room) {
            j = read_tail_blocks(read_blocks, p, end, cells.data(), j, cells.size());
        }
        if (j == cells.size()) {
            continue;
        }
        while (p != end && is_white_space(*p)) {
            ++p;
        }
        if (p == end) {
            break;
        }
        // The text ends with white space, unless the input ends with it,
        // so that a scan never stops at its edge for more.
        const number_scan scan = scan_number(std::string_view(p, static_cast<std::size_t>(end - p)), final);
        if (scan.outcome != number_scan::number) {
            got.stopped = true;
            break;
        }
        cells[j++] = binary_cell(scan.value);
        p += scan.length;
    }
    got.count = j;
    return got;
}

} // namespace rastex
