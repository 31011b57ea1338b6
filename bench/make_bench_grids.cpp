// Writes the benchmark grids: a smooth surface of elevations in the hundreds
// to thousands with about 2% no-data cells, as a 4-byte and an 8-byte binary
// grid of the given size. The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A plain rising with x and y carries three round bumps. Each bump is 1 at its centre, 1/2 at a
// distance of width and 1/17 at twice that, so the tallest adds 1200 at 900 cells from (1300,
// 2500).
double surface(double x, double y)
{
    auto bump = [](double dx, double dy, double width) {
        double r2 = (dx * dx + dy * dy) / (width * width);
        return 1.0 / (1.0 + r2 * r2);
    };
    return 300.0 + 0.12 * x + 0.05 * y + 2400.0 * bump(x - 1300.0, y - 2500.0, 900.0) +
           1500.0 * bump(x - 3100.0, y - 900.0, 600.0) + 800.0 * bump(x - 2500.0, y - 3300.0, 350.0);
}

// Xor-shifts and multiplications by odd constants, modulo 2^32: each step can be undone, so
// different inputs never give the same result.
std::uint32_t mix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

template <class T>
void put(std::vector<unsigned char>& bytes, T v)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T)); // little-endian hosts only
}

template <class T>
bool write_grid(const char* name, int columns, int rows)
{
    std::FILE* out = std::fopen(name, "wb");
    if (out == nullptr) {
        return false;
    }
    std::vector<unsigned char> bytes;
    // The six values not listed are zero, which makes twelve of the cells' own width, as
    // printf_baseline reads them.
    const double header[12] = {double(columns), double(rows), 480000.0, 5200000.0, 10.0, -9999.0};
    for (double v : header) {
        put<T>(bytes, static_cast<T>(v));
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::uint32_t h = mix(static_cast<std::uint32_t>(row) * 40503U + static_cast<std::uint32_t>(column));
            // From -2 to just under 2: a remainder of 62500 gives 0.5.
            double noise = static_cast<double>(h % 100000) / 25000.0 - 2.0;
            bool nodata = h % 1000 < 20;
            // The surface starts again every 4000 rows, which bounds the heights of tall grids;
            // the hash takes the full row number.
            double v = nodata ? -9999.0 : surface(column, row % 4000) + noise;
            put<T>(bytes, static_cast<T>(v));
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            std::fclose(out);
            return false;
        }
        // The header went out with the first row; without this, each write would repeat the rows
        // before it.
        bytes.clear();
    }
    // Buffered bytes may be written only here, so a failed close is a failed write.
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "single") != 0 && std::strcmp(argv[1], "double") != 0)) {
        std::fputs("usage: make_bench_grids single|double <columns> <rows> <output>\n", stderr);
        return 2;
    }
    int columns = std::atoi(argv[2]);
    int rows = std::atoi(argv[3]);
    bool ok = std::strcmp(argv[1], "single") == 0 ? write_grid<float>(argv[4], columns, rows)
                                                  : write_grid<double>(argv[4], columns, rows);
    if (!ok) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
