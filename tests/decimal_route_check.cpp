// Checks the decimal route of text grids against the binary route: random
// decimal texts are read as a text grid's cells are (by each block route
// of the processor, the scan of one number where a block reader stops)
// and written by format_cells at every precision from 1 to 15, by every
// route the processor runs; each text must equal what format_values
// writes, by the portable route, for the double that strtod reads.
//
//   rastex_decimal_route_check --texts 1000000000 --seed 1
//
// The texts: 1 to 19 significant digits (most up to 15, whose decimals the
// route keeps below 10^15 too), the point anywhere or nowhere, leading and
// trailing zeros, a minus on a third of them, a share of exact ties and,
// from 16 digits, of dropped digits near a tie at a random precision, a
// share written with a comma and a share in the exponent form at every
// decimal exponent of the normal range, which both take the binary route.
// The texts near a tie lie up to twice the margin of kept_decimal_rounding.h
// from it, and half of them at the top of a decade: there a margin cut
// short writes some the wrong way.
// Options: --threads (default 1), --max-mismatches (default 10).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/grid_cell.h"
#include "input/block_cells.h"
#include "input/number_scan.h"
#include "output/cell_text.h"
#include "output/decimal_rounding.h"
#include "output/value_text.h"
#include "targets/routes.h"

namespace {

constexpr std::size_t batch = 256;

std::atomic<long long> mismatches{0};
std::mutex report;

// A random decimal text, as the comment above describes.
std::string random_text(std::mt19937_64& rng)
{
    std::string t = rng() % 3 == 0 ? "-" : "";
    const int n = rng() % 5 == 0 ? 16 + static_cast<int>(rng() % 4) : 1 + static_cast<int>(rng() % 15);
    std::string digits(static_cast<std::size_t>(n), '0');
    for (char& c : digits) {
        c = static_cast<char>('0' + rng() % 10);
    }
    digits[0] = static_cast<char>('1' + rng() % 9);
    const int p = 1 + static_cast<int>(rng() % 15); // a precision whose tie to make
    if (p < n) {
        switch (rng() % 4) {
        case 0: // an exact tie at p digits
            digits[static_cast<std::size_t>(p)] = '5';
            std::fill(digits.begin() + p + 1, digits.end(), '0');
            break;
        case 1: // near it, from 16 digits: up to twice the margin, 2 * 10^(n - 16) units, either way
            if (n >= 16) {
                const std::uint64_t margin = 2 * rastex::pow10_table[n - 16];
                const std::uint64_t half = 5 * rastex::pow10_table[n - p - 1];
                const std::uint64_t distance = std::min(half, rng() % (2 * margin + 1));
                const std::uint64_t tail = (rng() & 1) != 0 ? half + distance : half - distance;
                const std::string tail_digits = std::to_string(tail);
                std::fill(digits.begin() + p, digits.end(), '0');
                std::copy(tail_digits.begin(), tail_digits.end(), digits.end() - static_cast<long>(tail_digits.size()));
                if (rng() & 1) {
                    // The top of a decade, where a double stands farthest
                    // from its decimal and rounding up carries.
                    std::fill(digits.begin(), digits.begin() + p, '9');
                }
            }
            break;
        case 2: // trailing zeros
            std::fill(digits.begin() + p, digits.end(), '0');
            break;
        default: break;
        }
    }
    if (rng() % 20 == 0) {
        // The exponent form, at any decimal exponent of the normal range.
        const int x = static_cast<int>(rng() % 615) - 307;
        t.append(digits, 0, 1);
        t.push_back('.');
        t.append(digits, 1);
        t.push_back('e');
        t.append(std::to_string(x));
        return t;
    }
    // The point: after `whole` digits, with zeros before where that is
    // below 1; none after all of them, sometimes "d." or zeros added.
    const int whole = static_cast<int>(rng() % (n + 6)) - 5;
    const char point = rng() % 10 == 0 ? ',' : '.';
    if (whole <= 0) {
        if (rng() & 1) {
            t.push_back('0');
        }
        t.push_back(point);
        t.append(static_cast<std::size_t>(-whole), '0');
        t.append(digits);
    } else if (whole >= n) {
        t.append(digits);
        t.append(static_cast<std::size_t>(rng() % 4 == 0 ? 3 : 0), '0');
        if (rng() % 4 == 0) {
            t.push_back(point);
        }
    } else {
        t.append(static_cast<std::size_t>(rng() % 8 == 0 ? 2 : 0), '0');
        t.append(digits, 0, static_cast<std::size_t>(whole));
        t.push_back(point);
        t.append(digits, static_cast<std::size_t>(whole));
        t.append(static_cast<std::size_t>(rng() % 4 == 0 ? 3 : 0), '0');
    }
    return t;
}

void check(long long texts, std::uint64_t seed, long long max_mismatches)
{
    std::mt19937_64 rng(seed);
    const char spaces[] = {' ', '\t', '\n', '\r'};
    std::vector<std::string> tokens(batch);
    std::vector<double> values(batch);
    std::vector<rastex::grid_cell> cells(batch);
    std::vector<std::string> short_tokens;
    std::vector<double> short_values;
    std::vector<rastex::grid_cell> short_cells;
    std::string text;
    std::vector<char> expected(batch * (rastex::max_value_text + 1));
    std::vector<char> got(expected.size());
    const std::vector<const rastex::route_kernels*> routes = rastex::running_routes();
    for (long long done = 0, round = 0; done < texts && mismatches < max_mismatches; done += batch, ++round) {
        text.clear();
        for (std::size_t i = 0; i < batch; ++i) {
            tokens[i] = random_text(rng);
            text += tokens[i];
            text += spaces[rng() % std::size(spaces)];
            std::string with_point = tokens[i];
            if (const std::size_t comma = with_point.find(','); comma != std::string::npos) {
                with_point[comma] = '.';
            }
            values[i] = std::strtod(with_point.c_str(), nullptr);
        }
        const std::size_t size = text.size();
        text.append(2 * rastex::block_room, ' ');
        // Each block route in turn, and the scan of one number where it stops.
        const rastex::block_reader read = routes[static_cast<std::size_t>(round) % routes.size()]->read_blocks;
        const char* p = text.data();
        std::size_t j = 0;
        while (j < batch) {
            j = read(p, text.data() + text.size(), cells.data(), j, batch);
            while (j < batch && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) {
                ++p;
            }
            if (j < batch) {
                const rastex::number_scan scan =
                    rastex::scan_number(std::string_view(p, size - static_cast<std::size_t>(p - text.data())), true);
                if (scan.outcome != rastex::number_scan::number) {
                    std::fprintf(stderr, "not read as a number: %s\n", p);
                    std::exit(1);
                }
                cells[j++] = rastex::binary_cell(scan.value);
                p += scan.length;
            }
        }
        short_cells.clear();
        short_values.clear();
        short_tokens.clear();
        for (std::size_t i = 0; i < batch; ++i) {
            if (cells[i].form == rastex::cell_form::decimal && cells[i].bits >> 52 == 0) {
                short_cells.push_back(cells[i]);
                short_values.push_back(values[i]);
                short_tokens.push_back(tokens[i]);
            }
        }
        for (std::int32_t precision = 1; precision <= rastex::max_decimal_precision; ++precision) {
            const std::string want_all(expected.data(),
                                       rastex::value_text_portable(expected.data(), values, precision));
            const std::string want_short(expected.data(),
                                         rastex::value_text_portable(expected.data(), short_values, precision));
            // Every route on the whole batch, and on its decimals below 2^52
            // digits alone, in their order: the batches that the AVX2
            // lanes take.
            for (int k = 0; k < 2 * static_cast<int>(routes.size()); ++k) {
                const rastex::route_kernels* route = routes[static_cast<std::size_t>(k / 2)];
                const bool lanes = k % 2 == 1;
                const std::vector<rastex::grid_cell>& in = lanes ? short_cells : cells;
                const std::string& want = lanes ? want_short : want_all;
                const std::string have(got.data(), route->cells(got.data(), in, precision));
                if (have == want) {
                    continue;
                }
                std::lock_guard<std::mutex> lock(report);
                ++mismatches;
                std::size_t at = 0;
                for (std::size_t i = 0; i < in.size(); ++i) {
                    const std::size_t end_want = want.find('\t', at);
                    if (have.compare(at, end_want + 1 - at, want, at, end_want + 1 - at) != 0) {
                        std::printf("mismatch at %d digits, route %s: text %s, cells give \"%s\", doubles \"%s\"\n",
                                    precision, route->name, (lanes ? short_tokens : tokens)[i].c_str(),
                                    have.substr(at, have.find('\t', at) - at).c_str(),
                                    want.substr(at, end_want - at).c_str());
                        break;
                    }
                    at = end_want + 1;
                }
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    long long texts = 1000000;
    std::uint64_t seed = 1;
    int threads = 1;
    long long max_mismatches = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const long long v = std::strtoll(argv[i + 1], nullptr, 0);
        if (option == "--texts") {
            texts = v;
        } else if (option == "--seed") {
            seed = static_cast<std::uint64_t>(v);
        } else if (option == "--threads") {
            threads = static_cast<int>(v);
        } else if (option == "--max-mismatches") {
            max_mismatches = v;
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    const long long share = (texts + threads - 1) / threads;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(check, share, seed * 1000 + static_cast<std::uint64_t>(t), max_mismatches);
    }
    for (auto& w : workers) {
        w.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string names;
    for (const rastex::route_kernels* route : rastex::running_routes()) {
        names += ' ';
        names += route->name;
    }
    std::printf(
        "decimal route: %lld texts (seed %llu), precisions 1 to %d, cell and block routes%s; %lld mismatches, "
        "%.1f s\n",
        share * threads, static_cast<unsigned long long>(seed), rastex::max_decimal_precision, names.c_str(),
        mismatches.load(), seconds);
    return mismatches == 0 ? 0 : 1;
}
