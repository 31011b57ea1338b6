// Feeds arbitrary text to the reader of ESRI float grids' header files.
// Besides running clean under the sanitizers, the reading must not depend
// on line ends (CR LF or LF) nor on anything after a Ctrl-Z, and a header
// that reads whole is one found, of the counts it gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/esri_header.h"

namespace {

bool same_value(double a, double b)
{
    return (a != a && b != b) || a == b;
}

bool same_reading(const rastex::esri_header& a, const rastex::esri_header& b)
{
    bool same = a.found == b.found && a.readable == b.readable && a.ncols_text == b.ncols_text &&
                a.nrows_text == b.nrows_text && a.file_bytes() == b.file_bytes() && a.cell_order == b.cell_order &&
                a.unsupported == b.unsupported && a.header.dy.has_value() == b.header.dy.has_value();
    for (std::size_t k = 0; same && k < a.header.values.size(); ++k) {
        same = same_value(a.header.values[k], b.header.values[k]);
    }
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool float_by_name : {false, true}) {
        const rastex::esri_header h = rastex::read_esri_header(text, float_by_name);
        if (h.readable && (!h.found || !h.ncols || h.header.values[0] != *h.ncols)) {
            std::abort();
        }
        std::string crlf;
        for (char c : text) {
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        const std::string ended = std::string(text) + "\x1a" + "nbits 16\nncols 1\nnrows 1\n";
        if (!same_reading(h, rastex::read_esri_header(crlf, float_by_name)) ||
            (text.find('\x1a') == std::string_view::npos &&
             !same_reading(h, rastex::read_esri_header(ended, float_by_name)))) {
            std::abort();
        }
    }
    return 0;
}
