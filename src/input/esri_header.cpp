#include "input/esri_header.h"

#include <limits>
#include <utility>

#include "input/header_fields.h"
#include "input/number_scan.h"
#include "input/text_chars.h"

namespace rastex {

namespace {

// The words of a line, the first two of which count.
struct line_words {
    std::string_view key;
    std::string_view value; // empty when the line has one word or none
};

std::string_view next_word(std::string_view line, std::size_t& pos)
{
    while (pos < line.size() && is_white_space(line[pos])) {
        ++pos;
    }
    const std::size_t first = pos;
    while (pos < line.size() && !is_white_space(line[pos])) {
        ++pos;
    }
    return line.substr(first, pos - first);
}

line_words words_of(std::string_view line)
{
    std::size_t pos = 0;
    line_words words;
    words.key = next_word(line, pos);
    words.value = next_word(line, pos);
    return words;
}

// The whole word as a number of the text grids' syntax.
std::optional<double> number_of(std::string_view word)
{
    const number_scan scan = scan_number(word, true);
    if (scan.outcome != number_scan::number || scan.length != word.size()) {
        return std::nullopt;
    }
    return scan.value;
}

// The word as a whole number from 0 below 2^53, where doubles count exactly.
std::optional<std::uint64_t> count_of(std::string_view word)
{
    const std::optional<double> v = number_of(word);
    constexpr double end = 9007199254740992.0; // 2^53
    if (!v || !(*v >= 0 && *v < end) || *v != static_cast<double>(static_cast<std::uint64_t>(*v))) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*v);
}

std::optional<std::uint64_t> times(std::optional<std::uint64_t> a, std::uint64_t b)
{
    if (!a || (*a != 0 && b > std::numeric_limits<std::uint64_t>::max() / *a)) {
        return std::nullopt;
    }
    return *a * b;
}

// A word of the header as messages show it: whole where it is as short as
// a number, cut with "..." where a file that is no header holds a longer one.
std::string as_written(std::string_view word)
{
    constexpr std::size_t longest_shown = 40;
    return word.size() <= longest_shown ? std::string(word) : std::string(word.substr(0, longest_shown)) + "...";
}

void add_unsupported(std::string& list, std::string_view what)
{
    if (!list.empty()) {
        list += ", ";
    }
    list += what;
}

// The words that say how the cells are stored, as given (the last one of
// a keyword given twice, as GDAL takes it).
struct storage_words {
    std::optional<std::string_view> byteorder, nbits, pixeltype, nbands, skipbytes;
    std::optional<std::string_view> bandrowbytes, totalrowbytes, bandgapbytes;
};

using storage_word = std::optional<std::string_view> storage_words::*;
constexpr std::pair<std::string_view, storage_word> storage_keywords[] = {
    {"byteorder", &storage_words::byteorder},         {"nbits", &storage_words::nbits},
    {"pixeltype", &storage_words::pixeltype},         {"nbands", &storage_words::nbands},
    {"skipbytes", &storage_words::skipbytes},         {"bandrowbytes", &storage_words::bandrowbytes},
    {"totalrowbytes", &storage_words::totalrowbytes}, {"bandgapbytes", &storage_words::bandgapbytes},
};

// GDAL's own headers place the grid by the centre of its upper-left cell
// (ulxmap, ulymap) and give the cell's sides as xdim and ydim.
struct upper_left_centre {
    std::optional<double> x, y;
};

// The size of a cell in bits and the number of bands; 0 where the
// header gives no size.
struct cell_size {
    std::uint64_t bits = 32;
    std::uint64_t bands = 1;
};

// Where the storage words leave the cells: their order, the bytes before
// them, their size, and what is not one band of 4-byte floats.
cell_size place_storage(const storage_words& s, bool float_by_name, bool& well_formed, esri_header& h)
{
    cell_size size;
    if (s.nbits) {
        const std::optional<std::uint64_t> bits = count_of(*s.nbits);
        if (bits != 32u) {
            add_unsupported(h.unsupported, "nbits " + as_written(*s.nbits));
        }
        size.bits = bits.value_or(0) <= 64 ? bits.value_or(0) : 0;
    }
    // GDAL takes the type by the first letter: F loat, S igned integer,
    // anything else unsigned.
    if (s.pixeltype) {
        if (s.pixeltype->empty() || lower_case(s.pixeltype->front()) != 'f') {
            add_unsupported(h.unsupported, "pixeltype " + as_written(*s.pixeltype));
        }
    } else if (!float_by_name) {
        add_unsupported(h.unsupported, "no pixeltype");
    }
    if (s.nbands) {
        const std::optional<std::uint64_t> bands = count_of(*s.nbands);
        if (bands != 1u) {
            add_unsupported(h.unsupported, "nbands " + as_written(*s.nbands));
        }
        size.bands = bands.value_or(0);
    }
    // I (Intel) and L (LSBFIRST) are little-endian, M (Motorola,
    // MSBFIRST) big-endian, by the first letter.
    if (s.byteorder) {
        const char first = s.byteorder->empty() ? '\0' : lower_case(s.byteorder->front());
        if (first == 'i' || first == 'l') {
            h.cell_order = std::endian::little;
        } else if (first == 'm') {
            h.cell_order = std::endian::big;
        } else {
            add_unsupported(h.unsupported, "byteorder " + as_written(*s.byteorder));
        }
    }
    if (s.skipbytes) {
        const std::optional<std::uint64_t> skip = count_of(*s.skipbytes);
        if (!skip) {
            well_formed = false;
        }
        h.skip_bytes = skip.value_or(0);
    }
    return size;
}

// The corner that GDAL's upper-left centre gives, as GDAL computes it:
// the top edge half a cell above the centre, then the rows below it.
void place_upper_left(const upper_left_centre& upper_left, keyword_values& given)
{
    const auto side = [&](header_keyword own) {
        return given.count[kw_cellsize] > 0 ? given.value[kw_cellsize] : given.value[own];
    };
    if (upper_left.x) {
        give_keyword(given, kw_xllcorner, *upper_left.x - 0.5 * side(kw_dx));
    }
    if (upper_left.y) {
        const double rows = given.value[kw_nrows];
        const double whole_rows = rows >= 1 && rows < int32_end ? truncate_to_int32(rows) : 0;
        const double dy = side(kw_dy);
        give_keyword(given, kw_yllcorner, (*upper_left.y + 0.5 * dy) - whole_rows * dy);
    }
}

} // namespace

std::optional<std::uint64_t> esri_header::file_bytes() const
{
    if (!cell_bytes || *cell_bytes > std::numeric_limits<std::uint64_t>::max() - skip_bytes) {
        return std::nullopt;
    }
    return skip_bytes + *cell_bytes;
}

esri_header read_esri_header(std::string_view text, bool float_by_name)
{
    text = text.substr(0, text.find('\x1a'));
    esri_header h;
    keyword_values given;
    storage_words storage;
    upper_left_centre upper_left;
    bool well_formed = true;
    bool counts_read = true; // ncols and nrows are numbers where given
    while (!text.empty()) {
        const std::size_t line_end = text.find('\n');
        const line_words words = words_of(text.substr(0, line_end));
        text = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
        if (words.value.empty()) {
            continue; // GDAL too takes only lines of a keyword and a value
        }
        header_keyword key = keyword_of(words.key);
        if (key == not_a_keyword && same_word_any_case(words.key, "nodata")) {
            key = kw_nodata_value;
        } else if (key == not_a_keyword && same_word_any_case(words.key, "xdim")) {
            key = kw_dx;
        } else if (key == not_a_keyword && same_word_any_case(words.key, "ydim")) {
            key = kw_dy;
        }
        const bool ulx = same_word_any_case(words.key, "ulxmap");
        if (ulx || same_word_any_case(words.key, "ulymap")) {
            const std::optional<double> value = number_of(words.value);
            well_formed = well_formed && value.has_value();
            std::optional<double>& centre = ulx ? upper_left.x : upper_left.y;
            if (centre) {
                well_formed = false; // given twice
            }
            centre = value.value_or(0);
            continue;
        }
        if (key != not_a_keyword) {
            const std::optional<double> value = number_of(words.value);
            if (!value) {
                well_formed = false;
                counts_read = counts_read && key != kw_ncols && key != kw_nrows;
            }
            give_keyword(given, key, value.value_or(0));
            if (key == kw_ncols) {
                h.ncols_text = as_written(words.value);
            } else if (key == kw_nrows) {
                h.nrows_text = as_written(words.value);
            }
        } else {
            for (const auto& [name, word] : storage_keywords) {
                if (same_word_any_case(words.key, name)) {
                    storage.*word = words.value;
                }
            }
        }
        // layout (BIL, BIP, BSQ) orders bands, and one band reads alike in
        // each; other keywords are ignored, as GDAL ignores them.
    }
    h.found = given.count[kw_ncols] > 0 && given.count[kw_nrows] > 0;

    const cell_size size = place_storage(storage, float_by_name, well_formed, h);
    place_upper_left(upper_left, given);
    h.readable = well_formed && place_header(given, h.header);

    // The counts as the run takes them: truncated toward zero, no rows
    // below 1.
    const double columns = given.value[kw_ncols];
    const double rows = given.value[kw_nrows];
    if (counts_read && given.count[kw_ncols] == 1 && given.count[kw_nrows] == 1) {
        h.ncols = columns;
        h.nrows = rows;
    }
    if (h.ncols && columns > -1 && columns < int32_end && rows < int32_end) {
        const auto c = static_cast<std::uint64_t>(truncate_to_int32(columns));
        const auto r = static_cast<std::uint64_t>(rows >= 1 ? truncate_to_int32(rows) : 0);
        const std::optional<std::uint64_t> row_bits = times(c, size.bits);
        if (row_bits && size.bits != 0 && size.bands != 0) {
            const std::uint64_t row_bytes = (*row_bits + 7) / 8;
            h.cell_bytes = times(times(row_bytes, size.bands), r);
            // Rows padded, or bands apart, are not rows of cells one after
            // the other.
            const auto apart = [&](std::string_view keyword, std::optional<std::string_view> word,
                                   std::uint64_t plain) {
                if (word && count_of(*word) != plain) {
                    add_unsupported(h.unsupported, std::string(keyword) + " " + as_written(*word));
                }
            };
            apart("bandrowbytes", storage.bandrowbytes, row_bytes);
            apart("totalrowbytes", storage.totalrowbytes, times(row_bytes, size.bands).value_or(0));
            apart("bandgapbytes", storage.bandgapbytes, 0);
        }
    }
    return h;
}

} // namespace rastex
