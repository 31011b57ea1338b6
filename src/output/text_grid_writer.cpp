#include "output/text_grid_writer.h"

#include <algorithm>
#include <cstring>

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
    // Values go out in batches that surely fit the buffer; the tab after
    // the last value of the row becomes the line end.
    constexpr std::size_t batch = 256;
    constexpr std::size_t batch_room = batch * (max_value_text + 1) + 2;
    static_assert(batch_room <= file_buffer_size);
    if (output_row.empty()) {
        return;
    }
    for (std::size_t first = 0; first < output_row.size(); first += batch) {
        std::span<const double> values = output_row.subspan(first, std::min(batch, output_row.size() - first));
        char* end = format_values(text_space(out, batch_room), values, precision);
        text_commit(out, end);
    }
    text_commit(out, put_line_end(out.buffer.data() + out.used - 1));
}

} // namespace rastex
