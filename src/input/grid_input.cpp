#include "input/grid_input.h"

#include <algorithm>
#include <cassert>

#include "input/binary_grid.h"
#include "input/text_chars.h"
#include "input/text_grid_reader.h"
#include "platform/files.h"

namespace rastex {

namespace {

// The name ends in .flt, in any letter case.
bool named_flt(const std::string& name)
{
    return same_word_any_case(extension_of(name), "flt");
}

// The header file beside a named regular file, when it holds an ESRI
// float grid's header.
header_beside find_header_beside(const std::string& name, std::FILE* file)
{
    header_beside beside;
    const std::optional<std::uint64_t> size = regular_file_size(file);
    if (!size) {
        return beside; // a pipe or a device: nothing stands beside it
    }
    const std::optional<std::string> header_name = find_beside(name, "hdr");
    std::string text;
    if (!header_name || !read_file_start(*header_name, max_header_file_bytes, text)) {
        return beside;
    }
    beside.header = read_esri_header(text, named_flt(name));
    if (beside.header.found) {
        beside.name = *header_name;
        beside.input_bytes = *size;
    }
    return beside;
}

// The counts of a binary grid's own header (the first bytes of a file
// that a sentinel test took) are the ones the header beside it gives.
bool same_counts(const esri_header& beside, double columns, double rows)
{
    return beside.ncols && beside.nrows && truncate_to_int32(*beside.ncols) == truncate_to_int32(columns) &&
           truncate_to_int32(*beside.nrows) == truncate_to_int32(rows);
}

} // namespace

input_opening open_grid_input(const std::string& name, std::size_t buffer_size, grid_input& in)
{
    const bool standard_input = name == standard_stream_name;
    std::FILE* file = standard_input ? stdin : open_input_file(name);
    if (file == nullptr) {
        return input_opening::cannot_open;
    }
    header_beside beside;
    if (!standard_input) {
        beside = find_header_beside(name, file);
    }
    return recognise_grid_input(file, buffer_size, in, beside.name.empty() ? nullptr : &beside);
}

input_opening recognise_grid_input(std::FILE* file, std::size_t buffer_size, grid_input& in,
                                   const header_beside* beside)
{
    in.source = make_byte_source(file, buffer_size);
    constexpr std::size_t needed = std::max({text_signature_bytes, double_sentinel_bytes, single_sentinel_bytes});
    static_assert(needed <= max_look_ahead);
    const std::string_view first = look_ahead(in.source, needed);
    if (beside != nullptr) {
        in.beside = *beside;
    }
    // A file of exactly the size its header describes is that grid, even
    // where its first cell's bytes spell a text grid's keyword ("DX ").
    const esri_header* const h = beside != nullptr ? &beside->header : nullptr;
    if (h != nullptr && h->file_bytes() == beside->input_bytes) {
        if (!h->unsupported.empty()) {
            close_grid_input(in);
            return input_opening::header_unsupported;
        }
        in.type = grid_type::single;
        in.described = true;
        in.cell_order = h->cell_order;
        return input_opening::ready;
    }
    if (test_text_signature(first)) {
        in.type = grid_type::ascii;
        in.text = make_text_reader(in.source, buffer_size);
        return input_opening::ready;
    }
    const bool is_double = test_double_sentinel(first);
    const bool is_single = !is_double && test_single_sentinel(first);
    if (h != nullptr) {
        const grid_type width = is_double ? grid_type::double_ : grid_type::single;
        const bool own = (is_double || is_single) &&
                         same_counts(*h, first_binary_value(first, width, 0), first_binary_value(first, width, 1));
        // A header that gives no size says what is wrong with it instead:
        // storage other than 4-byte floats, or a count malformed or given
        // twice, which read_grid_header reports as the header's error.
        if (!own && !h->file_bytes() && h->unsupported.empty() && !h->readable) {
            in.type = grid_type::single;
            in.described = true;
            return input_opening::ready;
        }
        if (!own) {
            close_grid_input(in);
            return !h->file_bytes() && !h->unsupported.empty() ? input_opening::header_unsupported
                                                               : input_opening::header_disagrees;
        }
    }
    if (is_double) {
        in.type = grid_type::double_;
    } else if (is_single) {
        in.type = grid_type::single;
    } else {
        close_grid_input(in);
        return input_opening::unrecognised;
    }
    return input_opening::ready;
}

bool read_grid_header(grid_input& in, grid_header& header)
{
    if (in.type == grid_type::ascii) {
        return read_text_header(in.text, header);
    }
    if (in.described) {
        // The header beside it holds the grid's values, read as text, as
        // a text grid's are: they keep every digit written.
        if (!in.beside.header.readable) {
            return false;
        }
        header = in.beside.header.header;
        return skip_binary_bytes(in.source, in.beside.header.skip_bytes);
    }
    return read_binary_header(in.source, in.type, header);
}

const std::string& failed_header_name(const grid_input& in, const std::string& input_name)
{
    return in.described && !in.beside.header.readable ? in.beside.name : input_name;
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
