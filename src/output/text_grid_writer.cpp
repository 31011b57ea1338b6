#include "output/text_grid_writer.h"

#include <cstring>

namespace rastex {

namespace {

char* put(char* out, const char* text)
{
    std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

} // namespace

void write_text_header(text_writer& out, const grid_header& header)
{
    static const char* const fixed_keywords[] = {"xllcorner\t", "yllcorner\t", "cellsize\t",
                                                 "nodata_value\t"};
    char text[6 * (16 + max_value_text)];
    char* p = put(text, "ncols\t");
    p = format_int32(p, truncate_to_int32(ncols(header)));
    p = put(p, "\nnrows\t");
    p = format_int32(p, truncate_to_int32(nrows(header)));
    *p++ = '\n';
    for (int k = 0; k < 4; ++k) {
        p = put(p, fixed_keywords[k]);
        p = format_fixed6(p, header.values[2 + k]);
        *p++ = '\n';
    }
    write_text(out, std::string_view(text, static_cast<std::size_t>(p - text)));
}

void write_text_row(text_writer& out, std::span<const double> output_row, std::int32_t precision)
{
    const std::size_t count = output_row.size();
    for (std::size_t k = 0; k < count; ++k) {
        char* p = text_space(out, max_value_text + 2);
        p = format_value(p, output_row[k], precision);
        if (k + 1 < count) {
            *p++ = '\t';
        } else {
            p = put_line_end(p);
        }
        text_commit(out, p);
    }
}

} // namespace rastex
