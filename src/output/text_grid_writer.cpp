#include "output/text_grid_writer.h"

#include <algorithm>
#include <cstring>

#include "output/cell_text.h"
#include "output/header_value.h"

namespace rastex {

namespace {

char* put(char* out, const char* text)
{
    std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// Room for what a header holds besides its values, 16 characters a line
// over seven lines: the two count lines take at most 35 ("\nnrows\t" and
// -2147483648), the five keywords of value lines at most 50.
constexpr std::size_t header_word_room = 16;

// Values go out in batches that surely fit the buffer; the tab after the
// last value of the row becomes the line end.
template <class T, class Format>
void write_row(text_writer& out, std::span<const T> row, Format format)
{
    constexpr std::size_t batch = row_batch;
    constexpr std::size_t batch_room = row_batch_room;
    if (row.empty()) {
        return;
    }
    for (std::size_t first = 0; first < row.size(); first += batch) {
        char* end = format(text_space(out, batch_room), row.subspan(first, std::min(batch, row.size() - first)));
        text_commit(out, end);
    }
    text_commit(out, put_line_end(out.buffer.data() + out.used - 1));
}

} // namespace

void write_text_header(text_writer& out, const grid_header& header)
{
    char text[7 * header_word_room + 5 * max_header_value_text];
    char* p = put(text, "ncols\t");
    p = format_int32(p, truncate_to_int32(ncols(header)));
    p = put(p, "\nnrows\t");
    p = format_int32(p, truncate_to_int32(nrows(header)));
    auto line = [&](const char* keyword, double v) {
        p = put(p, keyword);
        p = format_header_value(p, v, header.four_byte_values);
    };
    line("\nxllcorner\t", xllcorner(header));
    line("\nyllcorner\t", yllcorner(header));
    if (header.dy) {
        line("\ndx\t", cellsize(header));
        line("\ndy\t", *header.dy);
    } else {
        line("\ncellsize\t", cellsize(header));
    }
    line("\nnodata_value\t", nodata_value(header));
    *p++ = '\n';
    write_text(out, std::string_view(text, static_cast<std::size_t>(p - text)));
}

void write_text_row(text_writer& out, std::span<const double> output_row, std::int32_t precision)
{
    write_row(out, output_row,
              [&](char* text, std::span<const double> values) { return format_values(text, values, precision); });
}

void write_text_cells(text_writer& out, std::span<const grid_cell> cells, std::int32_t precision)
{
    write_row(out, cells,
              [&](char* text, std::span<const grid_cell> batch) { return format_cells(text, batch, precision); });
}

} // namespace rastex
