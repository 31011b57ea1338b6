// Writes the example grid: a synthetic elevation surface of 300 x 200 cells
// as a 4-byte binary grid, with a lake of no-data cells. Only arithmetic
// that every system does alike is used, so the bytes are the same anywhere.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int columns = 300;
constexpr int rows = 200;
constexpr float nodata = -9999.0f;

// A smooth hill range: two broad bumps over a tilted plain.
double surface(double x, double y)
{
    auto bump = [](double dx, double dy, double width) {
        double r2 = (dx * dx + dy * dy) / (width * width);
        return 1.0 / (1.0 + r2 * r2);
    };
    double plain = 420.0 + 1.8 * x + 0.9 * y;
    return plain + 1650.0 * bump(x - 90.0, y - 120.0, 55.0) + 980.0 * bump(x - 220.0, y - 60.0, 40.0);
}

// Small deterministic roughness, a few metres.
double roughness(int column, int row)
{
    std::uint32_t h = static_cast<std::uint32_t>(column) * 73856093u ^ static_cast<std::uint32_t>(row) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<double>(h % 1000) / 250.0 - 2.0;
}

void put(std::vector<unsigned char>& bytes, float v)
{
    unsigned char raw[4];
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) {
        raw[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    bytes.insert(bytes.end(), raw, raw + 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_elevation <output.flt>\n", stderr);
        return 1;
    }
    std::vector<unsigned char> bytes;
    const float header[12] = {columns, rows, 512000.0f, 4105000.0f, 25.0f, nodata, 0, 0, 0, 0, 0, 0};
    for (float v : header) {
        put(bytes, v);
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // The first row of the file is the northernmost.
            double x = column;
            double y = rows - 1 - row;
            double lake = (x - 240.0) * (x - 240.0) / 400.0 + (y - 170.0) * (y - 170.0) / 150.0;
            float value = lake < 1.0 ? nodata : static_cast<float>(surface(x, y) + roughness(column, row));
            put(bytes, value);
        }
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
