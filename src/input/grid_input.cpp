/*
 * Tells a grid's kind from one look at the start of its stream, then sends each later read to the
 * reader of that kind. The look ahead leaves its bytes for the reader: text goes through in.text,
 * built over in.source, while binary reads take in.source directly. So recognition has to succeed
 * before a header or row is read, and in.type must not change afterwards.
 */
#include "input/grid_input.h"

#include <algorithm>
#include <cassert>

#include "input/binary_grid.h"
#include "input/text_grid_reader.h"
#include "platform/files.h"

namespace rastex {

input_opening open_grid_input(const std::string& name, std::size_t buffer_size, grid_input& in)
{
    // Standard input is owned like a named file from here on: close_grid_input closes it too.
    std::FILE* file = name == standard_stream_name ? stdin : open_input_file(name);
    if (file == nullptr) {
        return input_opening::cannot_open;
    }
    return recognise_grid_input(file, buffer_size, in) ? input_opening::ready : input_opening::unrecognised;
}

bool recognise_grid_input(std::FILE* file, std::size_t buffer_size, grid_input& in)
{
    in.source = make_byte_source(file, buffer_size);
    // The longest of the three marks, so that one look ahead serves every test below.
    constexpr std::size_t needed = std::max({text_signature_bytes, double_sentinel_bytes, single_sentinel_bytes});
    static_assert(needed <= max_look_ahead);
    const std::string_view first = look_ahead(in.source, needed);
    if (test_text_signature(first)) {
        in.type = grid_type::ascii;
        in.text = make_text_reader(in.source, buffer_size);
    } else if (test_double_sentinel(first)) {
        in.type = grid_type::double_;
    } else if (test_single_sentinel(first)) {
        in.type = grid_type::single;
    } else {
        close_grid_input(in);
        return false;
    }
    return true;
}

bool read_grid_header(grid_input& in, grid_header& header)
{
    if (in.type == grid_type::ascii) {
        return read_text_header(in.text, header);
    }
    return read_binary_header(in.source, in.type, header);
}

row_read read_grid_row(grid_input& in, std::int32_t columns, std::vector<double>& row)
{
    // The caller chooses between this and read_grid_cells by in.type; with NDEBUG defined nothing
    // checks the choice.
    assert(in.type != grid_type::ascii);
    return read_binary_row(in.source, in.type, columns, row, in.staging_row);
}

row_read read_grid_cells(grid_input& in, std::int32_t columns, std::vector<grid_cell>& row)
{
    assert(in.type == grid_type::ascii);
    return read_text_row(in.text, columns, row);
}

bool grid_input_is_standard_input(const grid_input& in)
{
    // Needs the stream still open: close_grid_input leaves a null file to compare.
    return same_open_file(in.source.file, stdin);
}

void close_grid_input(grid_input& in)
{
    // The null set below makes a second close do nothing, as when a caller closes an input that
    // recognition has already rejected.
    if (in.source.file != nullptr) {
        std::fclose(in.source.file);
        in.source.file = nullptr;
    }
}

} // namespace rastex
