// Checks value text on every finite 4-byte value, widened to 8 bytes as the
// binary reader widens it: format_values on whole batches at every
// precision from 1 to 17 by every registered route the processor runs,
// format_fixed6, and format_value on a sample of batches, each against an
// independent route. That route takes the standard library's correctly
// rounded 17 significant digits (std::to_chars in
// scientific form, which breaks exact ties to the even digit as rastex
// does), rounds that digit string half up and lays it out, all on
// characters.
//
//   rastex_exhaustive_check                  every finite value (an hour of CPU)
//   rastex_exhaustive_check --step 1021      every 1021st bit pattern
//   rastex_exhaustive_check --first 0x3f800000 --last 0x40000000
//
// Options: --first and --last bound the 32-bit patterns (inclusive), --step
// takes every k-th, --threads sets the workers (all cores by default), and
// --max-mismatches (default 10) stops the check after that many.
//
// 8-byte values, which no check can take all of, are checked against the
// same route differentially: --doubles N takes N random bit patterns
// (from --seed, every exponent alike) and then the edge sets: each power
// of ten and of two with its neighbours (where the decade estimate and
// the routes' ranges change), values of few significant bits, whose
// exact decimals end in ties at 17 digits, and half units at 1 to 9
// digits with their neighbours.
//
//   rastex_exhaustive_check --doubles 1000000000 --seed 1
//
// The report's first line names the routes checked. --routes alone lists
// the routes this processor runs, one a line, fastest first;
// --registered every route of this build; --chosen the route this process
// takes.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/integer_decimal.h"
#include "input/block_cells.h"
#include "output/value_text.h"
#include "output/value_text_vector.h"
#include "targets/routes.h"

namespace {

constexpr int max_precision = 17;

// The 17 significant digits of a nonzero magnitude, ties to even, and the
// decimal exponent x: magnitude ~ d[0].d[1]...d[16] * 10^x.
struct seventeen_digits {
    char d[17];
    int x;
};

seventeen_digits digits_of(double magnitude)
{
    char text[40];
    const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16).ptr;
    seventeen_digits s;
    s.d[0] = text[0];
    std::memcpy(s.d + 1, text + 2, 16);
    int x = 0;
    std::from_chars(text + 20, end, x);
    s.x = text[19] == '-' ? -x : x;
    return s;
}

// Adds one unit at digit `last`, carrying through nines; a carry out of
// the first digit leaves 1 followed by zeros and raises x.
void round_up_at(char* d, int last, int& x)
{
    int i = last;
    while (i >= 0 && d[i] == '9') {
        d[i--] = '0';
    }
    if (i >= 0) {
        ++d[i];
    } else {
        d[0] = '1';
        ++x;
    }
}

char* put_three_digit_exponent(char* out, int x)
{
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    const int a = x < 0 ? -x : x;
    *out++ = static_cast<char>('0' + a / 100);
    *out++ = static_cast<char>('0' + a / 10 % 10);
    *out++ = static_cast<char>('0' + a % 10);
    return out;
}

// "%.*g" with three-digit exponents, on the digit string of a nonzero
// magnitude: p significant digits rounded half up, trailing zeros after
// the point dropped.
char* reference_value_text(char* out, const seventeen_digits& digits, int p)
{
    seventeen_digits s;
    std::memcpy(s.d, digits.d, sizeof s.d);
    int x = digits.x;
    if (p < 17 && s.d[p] >= '5') {
        round_up_at(s.d, p - 1, x);
    }
    int n = p;
    while (n > 1 && s.d[n - 1] == '0') {
        --n;
    }
    if (x < -4 || x >= p) {
        *out++ = s.d[0];
        if (n > 1) {
            *out++ = '.';
            out = std::copy(s.d + 1, s.d + n, out);
        }
        return put_three_digit_exponent(out, x);
    }
    if (x < 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -x - 1, '0');
        return std::copy(s.d, s.d + n, out);
    }
    for (int i = 0; i <= x; ++i) {
        *out++ = i < n ? s.d[i] : '0';
    }
    if (n > x + 1) {
        *out++ = '.';
        out = std::copy(s.d + x + 1, s.d + n, out);
    }
    return out;
}

// Six decimals, the digit string rounded half up at the sixth decimal.
char* reference_fixed6(char* out, bool zero, const seventeen_digits& s)
{
    char d[17];
    std::fill_n(d, 17, '0');
    int x = 0;
    if (!zero) {
        std::copy(s.d, s.d + 17, d);
        x = s.x;
        const int keep = x + 7; // digits down to the sixth decimal
        if (keep < 0 || (keep == 0 && d[0] < '5')) {
            std::fill_n(d, 17, '0');
            x = 0;
        } else if (keep == 0) {
            std::fill_n(d, 17, '0');
            d[0] = '1';
            x = -6;
        } else if (keep < 17) {
            const bool up = d[keep] >= '5';
            std::fill(d + keep, d + 17, '0');
            if (up) {
                round_up_at(d, keep - 1, x);
            }
        }
    }
    // The digit of place 10^k is d[x - k]; places outside d are zeros.
    auto digit = [&](int k) { return x - k >= 0 && x - k < 17 ? d[x - k] : '0'; };
    for (int k = std::max(x, 0); k >= 0; --k) {
        *out++ = digit(k);
    }
    *out++ = '.';
    for (int k = -1; k >= -6; --k) {
        *out++ = digit(k);
    }
    return out;
}

struct options {
    std::uint64_t first = 0;
    std::uint64_t last = 0xFFFFFFFF;
    std::uint64_t step = 1;
    unsigned threads = 0;
    long max_mismatches = 10;
    std::uint64_t doubles = 0; // random 8-byte patterns instead of 4-byte ones
    std::uint64_t seed = 1;
};

bool parse(int argc, char** argv, options& o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::uint64_t value = std::strtoull(argv[i + 1], nullptr, 0);
        if (name == "--first") {
            o.first = value;
        } else if (name == "--last") {
            o.last = value;
        } else if (name == "--step") {
            o.step = value;
        } else if (name == "--threads") {
            o.threads = static_cast<unsigned>(value);
        } else if (name == "--max-mismatches") {
            o.max_mismatches = static_cast<long>(value);
        } else if (name == "--doubles") {
            o.doubles = value;
        } else if (name == "--seed") {
            o.seed = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && o.step > 0 && o.first <= o.last && o.last <= 0xFFFFFFFF;
}

struct shared_state {
    long max_reports = 0;
    std::atomic<long> mismatches{0};
    std::atomic<std::uint64_t> checked{0};
    std::mutex report;
};

// Counts every mismatch, prints the first few: one wrong rule can fail
// millions of texts.
void mismatch(shared_state& state, double v, const char* what, int p, std::string_view expected, std::string_view got)
{
    if (state.mismatches.fetch_add(1) >= state.max_reports) {
        return;
    }
    std::lock_guard<std::mutex> lock(state.report);
    const float narrow = static_cast<float>(v);
    if (static_cast<double>(narrow) == v) {
        std::printf("mismatch: 4-byte value 0x%08" PRIx32 " (8-byte 0x%016" PRIx64 "), ",
                    std::bit_cast<std::uint32_t>(narrow), std::bit_cast<std::uint64_t>(v));
    } else {
        std::printf("mismatch: 8-byte value 0x%016" PRIx64 ", ", std::bit_cast<std::uint64_t>(v));
    }
    std::printf("%s at %d: expected \"%.*s\", got \"%.*s\"\n", what, p, static_cast<int>(expected.size()),
                expected.data(), static_cast<int>(got.size()), got.data());
}

// The reference texts of a batch, laid out as format_values lays them out
// (each text followed by a tab): at each precision from 1 to 17, and at
// index 0 with six decimals.
struct batch_texts {
    std::vector<char> text[max_precision + 1];
    char* end[max_precision + 1];

    explicit batch_texts(std::size_t values)
    {
        for (auto& t : text) {
            t.resize(values * (rastex::max_value_text + 1));
        }
        clear();
    }
    void clear()
    {
        for (int p = 0; p <= max_precision; ++p) {
            end[p] = text[p].data();
        }
    }
    std::string_view at(int p) const { return {text[p].data(), static_cast<std::size_t>(end[p] - text[p].data())}; }
};

void append_reference(double v, batch_texts& b)
{
    const bool negative = std::signbit(v);
    const double magnitude = std::fabs(v);
    const seventeen_digits s = magnitude != 0 ? digits_of(magnitude) : seventeen_digits{};
    for (int p = 0; p <= max_precision; ++p) {
        char* out = b.end[p];
        if (negative) {
            *out++ = '-';
        }
        if (p == 0) {
            out = reference_fixed6(out, magnitude == 0, s);
        } else if (magnitude == 0) {
            *out++ = '0';
        } else {
            out = reference_value_text(out, s, p);
        }
        *out++ = '\t';
        b.end[p] = out;
    }
}

std::string_view view(const char* first, const char* last)
{
    return {first, static_cast<std::size_t>(last - first)};
}

// The text up to the next tab, which it takes off the front of rest.
std::string_view next_text(std::string_view& rest)
{
    const std::size_t tab = std::min(rest.find('\t'), rest.size());
    const std::string_view text = rest.substr(0, tab);
    rest.remove_prefix(std::min(tab + 1, rest.size()));
    return text;
}

// Compares the texts of a batch with the reference texts; only a batch
// that differs is taken value by value.
void compare_batch(shared_state& state, const std::vector<double>& values, const char* what, int p,
                   std::string_view expected, std::string_view got)
{
    if (got == expected) {
        return;
    }
    bool found = false;
    for (double v : values) {
        const std::string_view e = next_text(expected);
        const std::string_view g = next_text(got);
        if (e != g) {
            mismatch(state, v, what, p, e, g);
            found = true;
        }
    }
    if (!found) { // a value missing or too many
        mismatch(state, values[0], what, p, expected, got);
    }
}

// The routes to check on every batch: every registered route that runs
// here, a route whose value text is another's checked once. format_values
// by the portable route runs the code of format_value on each value in
// turn, so it checks that code at every precision; each vector route has
// its own code for widened 4-byte values and for 8-byte values.
// format_value itself adds only the choice of precision, and is checked
// on every 64th batch: each route once where it can differ, not every
// text twice.
std::vector<const rastex::route_kernels*> checked_routes()
{
    std::vector<const rastex::route_kernels*> checked;
    for (const rastex::route_kernels* r : rastex::running_routes()) {
        if (std::none_of(checked.begin(), checked.end(),
                         [&](const rastex::route_kernels* c) { return c->values == r->values; })) {
            checked.push_back(r);
        }
    }
    return checked;
}

// Checks the finite values that next() gives until it gives none, in
// batches as a row is written.
template <class Next>
void check_values(Next next, const options& o, shared_state& state)
{
    // Not a multiple of the vector routes' 4 or 8, so that every batch ends
    // in a short group.
    constexpr std::size_t batch = 509;
    std::vector<double> values;
    batch_texts expected(batch);
    const std::vector<const rastex::route_kernels*> routes = checked_routes();
    std::vector<char> texts(batch * (rastex::max_value_text + 1));
    std::uint64_t batches = 0;
    auto check_batch = [&] {
        if (values.empty()) {
            return;
        }
        const bool sampled = batches++ % 64 == 0;
        for (int p = 1; p <= max_precision; ++p) {
            for (const rastex::route_kernels* route : routes) {
                const char* end = route->values(texts.data(), values, p);
                compare_batch(state, values, route->name, p, expected.at(p), view(texts.data(), end));
            }
            if (sampled) {
                char* end = texts.data();
                for (double v : values) {
                    end = rastex::format_value(end, v, p);
                    *end++ = '\t';
                }
                compare_batch(state, values, "format_value", p, expected.at(p), view(texts.data(), end));
            }
        }
        char* end = texts.data();
        for (double v : values) {
            end = rastex::format_fixed6(end, v);
            *end++ = '\t';
        }
        compare_batch(state, values, "format_fixed6", 6, expected.at(0), view(texts.data(), end));
        state.checked.fetch_add(values.size());
        values.clear();
        expected.clear();
    };
    double v;
    while (state.mismatches.load() < o.max_mismatches && next(v)) {
        if (!std::isfinite(v)) {
            continue; // infinities and NaNs
        }
        append_reference(v, expected);
        values.push_back(v);
        if (values.size() == batch) {
            check_batch();
        }
    }
    check_batch();
}

// The 4-byte patterns first, first + step, ... up to last, widened.
void check_range(std::uint64_t first, std::uint64_t last, std::uint64_t step, const options& o, shared_state& state)
{
    std::uint64_t b = first;
    check_values(
        [&](double& v) {
            if (b > last) {
                return false;
            }
            v = std::bit_cast<float>(static_cast<std::uint32_t>(b));
            b += step;
            return true;
        },
        o, state);
}

std::uint64_t splitmix64(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The 8-byte edge sets: powers of ten and of two with three neighbours on
// each side, and values of at most 12 significant bits at every exponent.
std::vector<std::uint64_t> double_edges()
{
    std::vector<std::uint64_t> edges;
    auto around = [&](double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (std::uint64_t d = 0; d <= 6; ++d) {
            edges.push_back(bits - 3 + d);
        }
    };
    for (int k = -323; k <= 308; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", k);
        double power = 0;
        std::from_chars(text, text + std::strlen(text), power);
        around(power);
    }
    for (int e = -1074; e <= 1023; ++e) {
        around(std::ldexp(1.0, e));
    }
    for (std::uint64_t biased = 1; biased < 2047; ++biased) {
        for (std::uint64_t top = 0; top < 4096; top += 7) {
            edges.push_back(biased << 52 | top << 40);
        }
    }
    // Half units at 1 to 9 digits, where rounding in doubles cannot tell
    // the side: d.ddd5 of n = 2 to 10 digits, from 10^-25 to 10^32.
    std::uint64_t state = 0x5EED;
    for (int n = 2; n <= 10; ++n) {
        for (int x = -25; x <= 32; ++x) {
            for (int j = 0; j < 64; ++j) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                char text[32];
                const std::uint64_t low = rastex::pow10_table[n - 2]; // n - 1 digits, then the 5
                const std::uint64_t digits = low + (state >> 20) % (9 * low);
                std::snprintf(text, sizeof text, "%" PRIu64 "5e%d", digits, x - n + 1);
                double half = 0;
                std::from_chars(text, text + std::strlen(text), half);
                around(half);
            }
        }
    }
    return edges;
}

// Worker w of `workers` takes every workers-th random pattern, then every
// workers-th edge.
void check_doubles(unsigned w, unsigned workers, const std::vector<std::uint64_t>& edges, const options& o,
                   shared_state& state)
{
    std::uint64_t i = w;
    check_values(
        [&](double& v) {
            if (i < o.doubles) {
                v = std::bit_cast<double>(splitmix64(o.seed * 0x100000000ULL + i));
            } else if (i - o.doubles < edges.size()) {
                v = std::bit_cast<double>(edges[i - o.doubles]);
            } else {
                return false;
            }
            i += workers;
            return true;
        },
        o, state);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--routes" || std::string_view(argv[1]) == "--registered")) {
        // The routes this processor runs, or every route of this build,
        // fastest first, for scripts that force each.
        const bool all = std::string_view(argv[1]) == "--registered";
        for (const rastex::route_kernels* r : rastex::registered_routes()) {
            if (all || rastex::route_runs(*r)) {
                std::printf("%s\n", r->name);
            }
        }
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--chosen") {
        // What the environment forced, for scripts that check it.
        std::printf("%s\n", rastex::chosen_route().name);
        return 0;
    }
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--first N] [--last N] [--step K] [--threads T] [--max-mismatches M]\n"
                     "       %s --doubles N [--seed S] [--threads T] [--max-mismatches M]\n",
                     argv[0], argv[0]);
        return 2;
    }
    const unsigned threads = o.threads != 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    shared_state state;
    state.max_reports = o.max_mismatches;
    const auto start = std::chrono::steady_clock::now();
    // Worker w takes every threads-th of the chosen patterns, so each sees
    // values of every size.
    std::vector<std::thread> workers;
    const std::vector<std::uint64_t> edges = o.doubles != 0 ? double_edges() : std::vector<std::uint64_t>{};
    for (unsigned w = 0; w < threads; ++w) {
        if (o.doubles != 0) {
            workers.emplace_back(check_doubles, w, threads, std::cref(edges), std::cref(o), std::ref(state));
            continue;
        }
        const std::uint64_t first = o.first + w * o.step;
        if (first > o.last) {
            break;
        }
        workers.emplace_back(check_range, first, o.last, o.step * threads, std::cref(o), std::ref(state));
    }
    for (auto& t : workers) {
        t.join();
    }
    // format_fixed6 and every route checked; format_value comes on top
    // for every 64th batch.
    int texts_per_value = 1;
    std::string checked;
    for (const rastex::route_kernels* route : checked_routes()) {
        texts_per_value += max_precision;
        checked += checked.empty() ? "" : ", ";
        checked += route->name;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("routes %s (fastest: %s)\n", checked.c_str(), rastex::chosen_route().name);
    if (o.doubles != 0) {
        std::printf("checked %" PRIu64 " finite 8-byte values (%" PRIu64 " random patterns from seed %" PRIu64
                    ", then %zu edges)",
                    state.checked.load(), o.doubles, o.seed, edges.size());
    } else {
        std::printf("checked %" PRIu64 " finite 4-byte values (patterns 0x%08" PRIx64 " to 0x%08" PRIx64
                    ", every %" PRIu64 ")",
                    state.checked.load(), o.first, o.last, o.step);
    }
    std::printf(
        ", %d texts each (and every 64th batch by format_value), in %.1f s on %u threads: %ld "
        "mismatches%s\n",
        texts_per_value, seconds, threads, state.mismatches.load(),
        state.mismatches.load() > o.max_mismatches ? " (the first ones shown)" : "");
    return state.mismatches.load() == 0 ? 0 : 1;
}
