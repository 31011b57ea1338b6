// The I/O floor of a conversion: reads the whole input and writes as many
// bytes as the converter's output, both in 1 MiB blocks, with no
// formatting at all. What any converter must at least spend on this
// machine; bench/run gives rastex's time as a ratio to it.
//
//     io_floor INPUT OUTPUT BYTES
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: io_floor INPUT OUTPUT BYTES\n");
        return 2;
    }
    constexpr std::size_t block = std::size_t{1} << 20;
    std::vector<char> buffer(block, '7');
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        return 1;
    }
    std::setvbuf(in, nullptr, _IONBF, 0);
    std::setvbuf(out, nullptr, _IONBF, 0);
    while (std::fread(buffer.data(), 1, block, in) == block) {
    }
    for (unsigned long long left = std::strtoull(argv[3], nullptr, 10); left > 0;) {
        const std::size_t n = left < block ? static_cast<std::size_t>(left) : block;
        if (std::fwrite(buffer.data(), 1, n, out) != n) {
            return 1;
        }
        left -= n;
    }
    return std::fclose(out) == 0 && std::fclose(in) == 0 ? 0 : 1;
}
