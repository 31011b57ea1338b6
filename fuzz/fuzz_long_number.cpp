// Numbers of any length, read as a cell through text windows of 64 bytes
// and of 1 MiB, so that long ones take the long route, whose windows
// follow one another: the cell's value is what strtod gives for the whole
// text (the texts of infinities and NaNs give their own bits), and the
// cell after it is read whole. Runs in the input stand for long ones, so
// that numbers of megabytes, with exponents that offset their length,
// come from inputs of a few bytes: 0xFF, a character and a count k give
// the character (k + 1) * 1024 times.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/text_grid_reader.h"
#include "number_reference.h"
#include "platform/byte_source.h"
#include "platform/text_input.h"

namespace {

constexpr std::size_t max_text = std::size_t{3} << 19;

std::string expanded(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size && text.size() < max_text; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text.append(std::min((std::size_t{data[i + 2]} + 1) * 1024, max_text - text.size()),
                        static_cast<char>(data[i + 1]));
            i += 2;
        } else {
            text.push_back(static_cast<char>(data[i]));
        }
    }
    return text;
}

struct cells_read {
    int values = 0;
    bool out_of_memory = false;
};

// The cells of the stream read as a run reads them, through a window of
// `capacity` bytes: the whole items of each window, and an item longer
// than the window alone; up to two, and none after one that is no number.
cells_read read_cells(const std::string& stream, std::size_t capacity, std::vector<double>& row)
{
    std::FILE* f = fmemopen(const_cast<char*>(stream.data()), stream.size(), "rb");
    if (f == nullptr) {
        std::abort();
    }
    rastex::byte_source source = rastex::make_byte_source(f, capacity);
    rastex::text_reader in = rastex::make_text_reader(source, capacity);
    rastex::text_chunk chunk;
    std::vector<rastex::grid_cell> part;
    cells_read got;
    row.clear();
    for (bool more = true; more && row.size() < 2;) {
        rastex::grid_cell cell;
        switch (rastex::cut_text_chunk(in, chunk)) {
        case rastex::chunk_cut::ended: more = false; break;
        case rastex::chunk_cut::long_item:
            more = rastex::read_long_cell(in, cell);
            if (more) {
                row.push_back(rastex::cell_value(cell));
            }
            break;
        case rastex::chunk_cut::chunk: {
            const std::string_view text(chunk.data + chunk.first, chunk.last - chunk.first);
            const rastex::chunk_cells cells = rastex::read_chunk_cells(text, chunk.final, part);
            for (std::size_t k = 0; k < cells.count && row.size() < 2; ++k) {
                row.push_back(rastex::cell_value(part[k]));
            }
            more = !cells.stopped;
            got.out_of_memory = cells.out_of_memory;
            break;
        }
        }
    }
    std::fclose(f);
    got.values = static_cast<int>(row.size());
    return got;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text = expanded(data, size);
    // The reader skips white space before a cell, and a Ctrl-Z ends its
    // input: the reference takes the text as the reader sees it.
    text = text.substr(0, text.find('\x1a'));
    if (text.empty() || rastex_fuzz::space(text[0]) || text.find('\r') != std::string::npos) {
        return 0;
    }
    std::size_t used = 0;
    const rastex_fuzz::special special = rastex_fuzz::reference_special(text);
    const long long length = special.malformed     ? -2
                             : special.length != 0 ? static_cast<long long>(special.length)
                                                   : rastex_fuzz::reference_length(text, used);
    const bool number = length >= 0;
    std::uint64_t expected = special.bits;
    std::string stream = text + " 7";
    if (number) {
        std::string token = text.substr(0, static_cast<std::size_t>(length));
        stream = token + " 7";
        if (special.length == 0) {
            if (const std::size_t comma = token.find(','); comma != std::string::npos) {
                token[comma] = '.';
            }
            expected = std::bit_cast<std::uint64_t>(std::strtod(token.c_str(), nullptr));
        }
    }
    for (std::size_t capacity : {std::size_t{64}, std::size_t{1} << 20}) {
        std::vector<double> row;
        const cells_read got = read_cells(stream, capacity, row);
        const bool right = number ? got.values == 2 && std::bit_cast<std::uint64_t>(row[0]) == expected && row[1] == 7
                                  : got.values == 0;
        if (!right || got.out_of_memory) {
            std::fprintf(stderr, "window %zu, text of %zu bytes: %d cells, %a (expected %s %a)\n", capacity,
                         text.size(), got.values, got.values > 0 ? row[0] : 0.0, number ? "a number" : "no number",
                         std::bit_cast<double>(expected));
            std::abort();
        }
    }
    return 0;
}
