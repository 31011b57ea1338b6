// The conversion as one would write it by hand: read the binary grid with
// fread, write every value with fprintf("%.*g"). The yardstick for rastex.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Header and cells are both read as T, so T must match the file's width. Gives 1 when the twelve
// header values are cut short and 5 when a row is, with the rows before it already printed.
template <class T>
int convert(std::FILE* in, std::FILE* out, int precision)
{
    T header[12];
    if (std::fread(header, sizeof(T), 12, in) != 12) {
        return 1;
    }
    const long columns = static_cast<long>(header[0]);
    const long rows = static_cast<long>(header[1]);
    std::fprintf(out, "ncols\t%ld\nnrows\t%ld\nxllcorner\t%lf\nyllcorner\t%lf\ncellsize\t%lf\nnodata_value\t%lf\n",
                 columns, rows, double(header[2]), double(header[3]), double(header[4]), double(header[5]));
    std::vector<T> row(static_cast<std::size_t>(columns));
    for (long r = 0; r < rows; ++r) {
        if (std::fread(row.data(), sizeof(T), row.size(), in) != row.size()) {
            return 5;
        }
        for (long c = 0; c < columns; ++c) {
            // The star takes precision: a negative one counts as left out, which means 6 digits,
            // and 0 counts as 1. The last value of a row takes the newline in place of a tab.
            std::fprintf(out, "%.*g%c", precision, double(row[static_cast<std::size_t>(c)]),
                         c + 1 < columns ? '\t' : '\n');
        }
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: printf_baseline single|double <in> <out> <precision>\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[2], "rb");
    std::FILE* out = std::fopen(argv[3], "w");
    if (in == nullptr || out == nullptr) {
        return 98;
    }
    int precision = std::atoi(argv[4]);
    int status =
        std::strcmp(argv[1], "double") == 0 ? convert<double>(in, out, precision) : convert<float>(in, out, precision);
    // Closing writes out the last buffered text, so its failure gives 6 whatever convert returned.
    return std::fclose(out) == 0 ? status : 6;
}
