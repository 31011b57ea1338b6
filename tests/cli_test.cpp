// End-to-end tests of the built tool: exact standard output bytes, exact
// output file bytes (or their absence) and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "cli_harness.h"
#include "grid_fixtures.h"

namespace {

using rastex_test::binary_grid;
using rastex_test::scratch_dir;

// Holds the exact bytes the tool prints, so the break between its two lines is "\r\n" and no line
// end follows the closing parenthesis. The no-argument case expects it bare, while --help expects
// one more "\r\n" appended.
const std::string usage =
    "rastex: converts a binary Pluvik grid into ARC-Info ASCII format\r\n"
    "usage : rastex <inputgrid> <outputgrid> [precision (as an integer number of significant digits, default=6)]";

// In order: columns, rows, x and y of the lower left corner, cell size, no-data marker, then 7 to
// 12, which appear nowhere in the expected text. Tests that need another header copy this one and
// replace entries by index, 0 for the columns, 1 for the rows and 5 for the marker, so the order
// must stay.
const std::vector<double> header_3x2 = {3, 2, 10, 20, 5, -9999, 7, 8, 9, 10, 11, 12};
// Row by row, three values to a row. Each one is exact in a 4-byte float too, so the single and
// double grids must give identical text.
const std::vector<double> cells_3x2 = {1.5, -9999, 3, 4, 5, 6.25};
const std::string header_lines_3x2 =
    "ncols\t3\r\nnrows\t2\r\nxllcorner\t10.000000\r\nyllcorner\t20.000000\r\n"
    "cellsize\t5.000000\r\nnodata_value\t-9999.000000\r\n";
// Tabs stand between cells but not after the last one of a row. Being dynamically initialised,
// this string must stay below header_lines_3x2 in the file, because it copies that string's value
// at start-up.
const std::string text_3x2 = header_lines_3x2 + "1.5\t-9999\t3\r\n4\t5\t6.25\r\n";

// Turns a run-time flag into the choice of template, so a test can loop over {false, true} and run
// the same checks on both widths. Values are given as double in both cases; the float grid holds
// them rounded to 4 bytes.
std::string grid_of_width(bool is_double, const std::vector<double>& header, const std::vector<double>& cells)
{
    return is_double ? binary_grid<double>(header, cells) : binary_grid<float>(header, cells);
}

// The two options count when they are the sole argument. With a second argument they are taken as
// an input name, which does not exist in the fresh directory, hence status 98. Too few names gives
// status 1 with the usage on standard output; standard error stays empty throughout.
TEST(cli, too_few_names_print_the_usage_and_the_version_its_own)
{
    scratch_dir dir;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{}, 1, usage},
        {{"in.flt"}, 1, usage},
        {{"--help"}, 0, usage + "\r\n"},
        {{"--version"}, 0, "rastex " RASTEX_VERSION "\r\n"},
        // Anywhere else they are names.
        {{"--version", "out.asc"}, 98, "could not open input file --version\r\n"},
        {{"--help", "out.asc"}, 98, "could not open input file --help\r\n"},
        {{"-version"}, 1, usage},
    };
    for (const auto& c : cases) {
        auto r = dir.run(c.args);
        // The argument list may be empty, so its first element is read only after that check.
        const std::string at = c.args.empty() ? "no arguments" : c.args[0];
        EXPECT_EQ(r.status, c.status) << at;
        EXPECT_EQ(r.out, c.out) << at;
        EXPECT_EQ(r.err, "") << at;
    }
}

// Standard output carries one dot for each finished row and then a line end, so the two rows here
// give "..". The file is compared as a whole, header included.
TEST(cli, converts_binary_grids_of_both_widths)
{
    for (bool is_double : {false, true}) {
        scratch_dir dir;
        dir.write("in.flt", grid_of_width(is_double, header_3x2, cells_3x2));
        auto r = dir.run({"in.flt", "out.asc"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "..\r\n");
        EXPECT_EQ(dir.read("out.asc"), text_3x2) << (is_double ? "double" : "single");
    }
}

// Digits are significant digits, not decimals: 1234.5678 at 3 becomes 1.23e+003, with an exponent
// of three digits. A huge precision is cut to 17, which shows in 0.00012345600000000001: 17 digits
// from the first non-zero one on. 1234.5678 looks unchanged there because its trailing zeros are
// dropped.
TEST(cli, precision_argument_sets_the_digits)
{
    scratch_dir dir;
    dir.write("in.flt", binary_grid<double>({2, 1, 0, 0, 1, -9999}, {1234.5678, 0.000123456}));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "1234.57\t0.000123456\r\n"},
        {{"3"}, "1.23e+003\t0.000123\r\n"},
        {{"abc"}, "1e+003\t0.0001\r\n"},      // no digits: 0, written as 1
        {{"-3"}, "1234.57\t0.000123456\r\n"}, // negative: 6
        {{"9", "ignored", "too"}, "1234.5678\t0.000123456\r\n"},
        {{"2147483647"}, "1234.5678\t0.00012345600000000001\r\n"},
    };
    for (const auto& [extra, row] : cases) {
        std::vector<std::string> args = {"in.flt", "out.asc"};
        // Extra arguments go behind the two names, so the first of them is the precision. The case
        // with "ignored" and "too" shows that further ones have no effect.
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = dir.run(args);
        EXPECT_EQ(r.status, 0);
        std::string out = dir.read("out.asc");
        // The marker line closes the header, and "-9999.000000\r\n" is 14 characters long, so
        // adding 14 to its position lands on the first cell. This works as long as the header in
        // the test keeps -9999 as its marker.
        EXPECT_EQ(out.substr(out.find("-9999.000000\r\n") + 14), row) << (extra.empty() ? "" : extra[0]);
    }
}

TEST(cli, input_that_cannot_be_opened_or_recognised_ends_with_98)
{
    scratch_dir dir;
    // A directory exists under its name but must be reported just like a file that is missing.
    std::filesystem::create_directory(dir.path() / "folder");
    std::vector<double> other_marker = header_3x2;
    // Replaces the no-data marker, leaving an otherwise complete grid. The value still fits in a
    // 4-byte float, so it stays finite; what makes the file unrecognised is that its marker is not
    // -9999.
    other_marker[5] = -3.4e38;
    dir.write("other.flt", binary_grid<float>(other_marker, cells_3x2));
    dir.write("short.flt", "nco 1 2 3");

    const std::pair<std::string, std::string> cases[] = {
        {"missing.flt", "could not open input file missing.flt\r\n"},
        {"folder", "could not open input file folder\r\n"},
        {"other.flt", "could not recognise file format (ascii, single or double) for other.flt\r\n"},
        {"short.flt", "could not recognise file format (ascii, single or double) for short.flt\r\n"},
    };
    for (const auto& [input, message] : cases) {
        auto r = dir.run({input, "out.asc"});
        EXPECT_EQ(r.status, 98) << input;
        EXPECT_EQ(r.out, message);
        // The input has to be recognised before the output is opened, so a refused input must not
        // leave a new file behind.
        EXPECT_FALSE(dir.exists("out.asc")) << input;
    }
}

// The grid is written without cells and loses its last byte, so the twelfth header value is
// incomplete. That is enough to fail, although nothing of that value would be printed. The output
// has already been opened by then and so exists with no bytes, unlike in the status 98 cases.
TEST(cli, short_header_leaves_an_empty_output)
{
    for (bool is_double : {false, true}) {
        scratch_dir dir;
        std::string bytes = grid_of_width(is_double, header_3x2, {});
        dir.write("in.flt", bytes.substr(0, bytes.size() - 1));
        auto r = dir.run({"in.flt", "out.asc"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "error reading fiel header from in.flt\r\n");
        EXPECT_TRUE(dir.exists("out.asc"));
        EXPECT_EQ(dir.read("out.asc"), "");
    }
}

// Dropping 6.25 leaves two of the three values of the second row. The first row keeps its dot and
// its line in the file, while the message follows the dot directly. Nothing of the incomplete row
// is written, not even the 4 and 5 that were read.
TEST(cli, short_row_keeps_the_rows_before_it)
{
    for (bool is_double : {false, true}) {
        scratch_dir dir;
        std::vector<double> cells = cells_3x2;
        cells.pop_back();
        dir.write("in.flt", grid_of_width(is_double, header_3x2, cells));
        auto r = dir.run({"in.flt", "out.asc"});
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, ".error reading from in.flt in row 2 (2 values read)\r\n");
        EXPECT_EQ(dir.read("out.asc"), header_lines_3x2 + "1.5\t-9999\t3\r\n");
    }
}

// The counts are doubles because that is how a binary header can hold them: fractions, NaN,
// infinity and values past the int range must all be expressible.
struct count_case {
    const char* name;
    double ncols;
    double nrows;
    int status;
    std::string out;
    std::string body; // what follows the header lines
};

// Counts are cut towards zero, so 3.7 by 2.9 is a 3 by 2 grid. Rows that come to zero or less, or
// are NaN, mean an empty grid and success, but negative or NaN columns are an error. 2147483648 is
// one more than a signed 32-bit integer holds. With no columns, both rows still get their dots but
// add nothing to the file.
TEST(cli, column_and_row_counts_follow_their_truncation)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const count_case cases[] = {
        {"fractional counts", 3.7, 2.9, 0, "..\r\n", "1.5\t-9999\t3\r\n4\t5\t6.25\r\n"},
        {"no rows", 3, 0.5, 0, "\r\n", ""},
        {"negative rows", 3, -5, 0, "\r\n", ""},
        {"NaN rows", 3, nan, 0, "\r\n", ""},
        {"no columns", 0.5, 2, 0, "..\r\n", ""},
        {"columns below zero", -1, 2, 1, "invalid number of columns in in.flt\r\n", ""},
        {"NaN columns", nan, 2, 1, "invalid number of columns in in.flt\r\n", ""},
        {"columns beyond 32 bits", 3e9, 2, 1, "invalid number of columns in in.flt\r\n", ""},
        {"rows beyond 32 bits", 3, 2147483648.0, 1, "invalid number of rows in in.flt\r\n", ""},
        {"infinite rows", 3, inf, 1, "invalid number of rows in in.flt\r\n", ""},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        std::vector<double> header = header_3x2;
        // Only the two counts change; the marker stays -9999, which the search for the end of the
        // header below depends on.
        header[0] = c.ncols;
        header[1] = c.nrows;
        dir.write("in.flt", binary_grid<double>(header, cells_3x2));
        auto r = dir.run({"in.flt", "out.asc"});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        std::string out = dir.read("out.asc");
        // Rejected counts must leave the header lines in the file as well: the comparison starts
        // behind the marker line, and an empty file would make substr throw. The text of the count
        // lines themselves is not compared here.
        EXPECT_EQ(out.substr(out.find("-9999.000000\r\n") + 14), c.body) << c.name;
    }
}

// 2e9 columns fit in 32 bits and so pass the column check, but a full row would take 8 GB as
// floats or 16 GB as doubles. Just three values follow, so the tool has to find the end of the
// data without first reserving the claimed row.
TEST(cli, huge_claimed_row_costs_no_memory)
{
    for (bool is_double : {false, true}) {
        scratch_dir dir;
        dir.write("in.flt", grid_of_width(is_double, {2e9, 1, 0, 0, 1, -9999}, {1, 2, 3}));
        auto r = dir.run({"in.flt", "out.asc"});
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, "error reading from in.flt in row 1 (3 values read)\r\n");
        EXPECT_TRUE(rastex_test::memory_bounded(r));
    }
}

// The second argument of run is what the tool reads from standard input. When an output cannot be
// opened, the tool asks again until a name works or no name comes.
TEST(cli, unopenable_output_prompts_for_another_name)
{
    scratch_dir dir;
    dir.write("in.flt", binary_grid<float>(header_3x2, cells_3x2));
    const std::string refused = "error opening output grid nodir/out.asc \r\r\nplease enter new output file name: ";

    // The first answer lies in a directory that does not exist either, so the message and the
    // prompt appear a second time with the new name. "out.asc" then succeeds. The "\r\r\n" behind
    // each prompt belongs to the expected bytes.
    auto r = dir.run({"in.flt", "nodir/out.asc"}, "also/missing\r\nout.asc\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, refused +
                         "\r\r\nerror opening output grid also/missing \r\r\n"
                         "please enter new output file name: \r\r\n..\r\n");
    EXPECT_EQ(dir.read("out.asc"), text_3x2);

    // A last name without a line end still counts.
    r = dir.run({"in.flt", "nodir/out.asc"}, "second.asc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("second.asc"), text_3x2);

    // Four ways of giving no name: end of input, an empty line with either line end, and the
    // character 0x1A, which ends the input so that the name behind it is not used. The output must
    // stop right at the prompt, without the "\r\r\n" that follows an accepted answer.
    for (const char* answer : {"", "\r\n", "\n",
                               "\x1a"
                               "later.asc\n"}) {
        r = dir.run({"in.flt", "nodir/out.asc"}, answer);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, refused);
        EXPECT_FALSE(dir.exists("later.asc"));
    }
}

// Opening the input for writing would empty it before a row is read, so such an output has to be
// refused like one that cannot be opened. The check must hold for the same file and not just for
// equal names, hence the "./" spelling and the link.
TEST(cli, output_naming_the_input_never_truncates_it)
{
    scratch_dir dir;
    const std::string grid = binary_grid<float>(header_3x2, cells_3x2);
    dir.write("in.flt", grid);
    // The target is relative, so it is resolved from the directory of the link, which is where
    // in.flt lies.
    std::filesystem::create_symlink("in.flt", dir.path() / "link.flt");
    for (const char* name : {"in.flt", "./in.flt", "link.flt"}) {
        auto r = dir.run({"in.flt", name}, "out.asc\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("error opening output grid ") + name +
                             " \r\r\nplease enter new output file name: \r\r\n..\r\n");
        EXPECT_EQ(dir.read("in.flt"), grid);
        // All three rounds share one directory, so from the second on out.asc already exists; an
        // existing file that is not the input is simply overwritten.
        EXPECT_EQ(dir.read("out.asc"), text_3x2);
    }
}

// On Linux, /dev/full opens normally and fails each write for lack of space. Both dots still come
// out before the error, so a failed write has to be noticed at the latest when the output is
// finished, and must not end with status 0.
TEST(cli, failed_writes_end_with_status_6)
{
    scratch_dir dir;
    dir.write("in.flt", binary_grid<float>(header_3x2, cells_3x2));
    auto r = dir.run({"in.flt", "/dev/full"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "..error writing output grid /dev/full\r\n");
}

TEST(cli, long_file_names_work)
{
    scratch_dir dir;
    // These names come to 204 and 244 characters, which stays below the 255 bytes that common
    // Linux file systems allow for one name.
    const std::string long_name = std::string(200, 'i') + ".flt";
    const std::string long_out = std::string(240, 'o') + ".asc";
    dir.write(long_name, binary_grid<float>(header_3x2, cells_3x2));
    // Each directory name has 300 characters, more than the usual limit of 255, so opening fails.
    // The message must still repeat the whole path of 607 characters uncut.
    const std::string long_path = std::string(300, 'd') + "/" + std::string(300, 'e') + "/x.asc";
    auto r = dir.run({long_name, long_path}, long_out + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "error opening output grid " + long_path + " \r\r\nplease enter new output file name: \r\r\n..\r\n");
    EXPECT_EQ(dir.read(long_out), text_3x2);
}

// Names outside ASCII, and outside the code page of a Windows system:
// Greek and CJK (Ωμέγα_网格), and an accented letter that Western code
// pages hold (café).
const std::string greek_and_cjk = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1_\xE7\xBD\x91\xE6\xA0\xBC";
const std::string cafe = "caf\xC3\xA9";

// A name as messages show it: on Windows in the ANSI code page (Wine's
// for C.UTF-8 is 1252), with "?" for each character it cannot show.
std::string shown(const std::string& name)
{
    // Other builds print the bytes of a name unchanged, so the expectation is the name itself.
    if (!rastex_test::runs_windows_build()) {
        return name;
    }
    std::string out = name;
    for (const auto& [utf8, cp1252] :
         {std::pair<std::string, std::string>{greek_and_cjk, "?????_??"}, {cafe, "caf\xE9"}}) {
        // Replaces each occurrence, searching from the start again after every change. This ends
        // because no replacement contains the UTF-8 text it stands for. The 17 bytes of the Greek
        // and CJK name become 8: five "?", the underscore and two more "?".
        for (std::size_t at = out.find(utf8); at != std::string::npos; at = out.find(utf8)) {
            out.replace(at, utf8.size(), cp1252);
        }
    }
    return out;
}

// Checks such names in four places: as input, as output, in messages and as an answer at the
// prompt. The files must carry their real names on disk even where a message can show no more than
// "?" for some characters.
TEST(cli, names_outside_ascii_open_and_show_in_the_code_page)
{
    scratch_dir dir;
    const std::string input = greek_and_cjk + ".flt";
    const std::string output = cafe + "_" + greek_and_cjk + ".asc";
    dir.write(input, binary_grid<float>(header_3x2, cells_3x2));
    auto r = dir.run({input, output});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "..\r\n");
    EXPECT_EQ(dir.read(output), text_3x2);

    r = dir.run({cafe + "_missing_" + greek_and_cjk + ".flt", "out.asc"});
    EXPECT_EQ(r.status, 98);
    EXPECT_EQ(r.out, "could not open input file " + shown(cafe + "_missing_" + greek_and_cjk + ".flt") + "\r\n");

    // A name typed at the prompt comes in the console's code page.
    const std::string refused = "nodir_" + greek_and_cjk + "/out.asc";
    const bool windows = rastex_test::runs_windows_build();
    // The accented letter is the single byte E9 for the Windows build and two UTF-8 bytes
    // otherwise. Both answers must create the same file, which is then read back under its UTF-8
    // name.
    r = dir.run({input, refused}, windows ? "caf\xE9.asc\n" : cafe + ".asc\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "error opening output grid " + shown(refused) + " \r\r\nplease enter new output file name: \r\r\n..\r\n");
    EXPECT_EQ(dir.read(cafe + ".asc"), text_3x2);

    // Another spelling of the input is still the input.
    const std::string grid = dir.read(input);
    r = dir.run({input, "./" + input}, "again.asc\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "error opening output grid " + shown("./" + input) +
                         " \r\r\nplease enter new output file name: \r\r\n..\r\n");
    EXPECT_EQ(dir.read(input), grid);
}

TEST(cli, paths_longer_than_windows_limit_convert)
{
    scratch_dir dir;
    // 311 characters relative, and more in full.
    const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
    std::filesystem::create_directories(dir.path() / deep);
    const std::string input = deep + "/in.flt";
    const std::string grid = binary_grid<float>(header_3x2, cells_3x2);
    dir.write(input, grid);
    const std::string absolute_output = (dir.path() / deep / (greek_and_cjk + ".asc")).string();
    for (const std::string& output : {deep + "/out.asc", absolute_output}) {
        auto r = dir.run({input, output});
        EXPECT_EQ(r.status, 0) << output << ": " << r.out;
        EXPECT_EQ(r.out, "..\r\n");
        // Names are read relative to the scratch directory, so for an absolute output its path and
        // the slash behind it are cut off first.
        EXPECT_EQ(dir.read(output.front() == '/' ? output.substr(dir.path().string().size() + 1) : output), text_3x2);
    }
    // The input under its full name, with "." and ".." on the way, is refused.
    const std::string other_spelling = (dir.path() / deep / ".." / std::string(100, 'f') / "." / "in.flt").string();
    auto r = dir.run({input, other_spelling}, "out.asc\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "error opening output grid " + other_spelling + " \r\r\nplease enter new output file name: \r\r\n..\r\n");
    EXPECT_EQ(dir.read(input), grid);
}

TEST(cli, converts_the_example_grid)
{
    scratch_dir dir;
    auto r = dir.run({RASTEX_EXAMPLES "/elevation.flt", "out.asc"});
    EXPECT_EQ(r.status, 0);
    std::string out = dir.read("out.asc");
    // An assertion that stops the test, because the lines below take numbers from fixed places in
    // the text and make no sense if the header is not there.
    ASSERT_EQ(out.rfind("ncols\t", 0), 0u);
    // "nrows\t" is 6 characters long, so the number starts right behind it; stoi stops at the line
    // end.
    const int rows = std::stoi(out.substr(out.find("nrows\t") + 6));
    EXPECT_EQ(r.out, std::string(static_cast<std::size_t>(rows), '.') + "\r\n");
    // The tabs on both sides keep the marker in the header, which ends differently, from
    // satisfying this check.
    EXPECT_NE(out.find("\t-9999\t"), std::string::npos); // it has no-data cells
}

} // namespace

namespace {

// The grid of the binary tests as a text grid, laid out in another way.
const std::string text_grid_3x2 =
    "ncols 3\nNROWS 2\nXLLCORNER 10\nYLLCORNER 20\nCELLSIZE 5\nNODATA_VALUE -9999\n"
    "1.5 -9999 3 4\n5\n6.25 7 8 9\n";

// Rows of a text grid are formed by counting values, not by line ends: 5 and 6.25 stand on
// different input lines yet end up in the same row. The three numbers after the sixth cell are
// left over and ignored. Keywords match in either case.
TEST(cli_text_input, rewrites_a_text_grid)
{
    scratch_dir dir;
    dir.write("in.asc", text_grid_3x2);
    auto r = dir.run({"in.asc", "out.asc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "..\r\n");
    EXPECT_EQ(dir.read("out.asc"), text_3x2);
}

TEST(cli_text_input, round_trips_through_the_tools_own_output)
{
    scratch_dir dir;
    // Every kind of infinity and NaN, among ordinary values and no-data cells.
    const double inf = std::numeric_limits<double>::infinity();
    // Besides the infinities, these are the NaN kinds the output tells apart: sign, quiet or
    // signalling, and the default pattern against others. BEEF sits in the upper fraction bits,
    // which a 4-byte float keeps, so this NaN stays different from the default one in the single
    // grid too.
    const double specials[] = {
        inf,
        -inf,
        std::bit_cast<double>(0xFFF8000000000000ULL), // the default NaN
        std::bit_cast<double>(0x7FF8000000000000ULL),
        std::bit_cast<double>(0xFFF8BEEF00000000ULL),
        std::bit_cast<double>(0x7FF0000000000001ULL), // signalling
        std::bit_cast<double>(0xFFF00000DEADBEEFULL),
    };
    std::vector<double> cells;
    for (int i = 0; i < 40 * 30; ++i) {
        // Special cells are 41 apart in rows of 40, so they move one column to the right with each
        // row, from column 5 to column 34 counted from 0. None is first or last in its row, which
        // the search for texts between two tabs further down needs. The 30 places give each of the
        // seven kinds at least four turns.
        if (i % 41 == 5) {
            cells.push_back(specials[static_cast<std::size_t>(i / 41) % std::size(specials)]);
        } else {
            // Every 37th cell left is no-data. The others have exponents from -20 to 29 on their
            // power of two, so both plain and exponent notation occur, and every third is
            // negative.
            cells.push_back(i % 37 == 0 ? -9999.0
                                        : std::ldexp(1.0 + i * 0.618033988749, (i % 50) - 20) * (i % 3 ? 1 : -1));
        }
    }
    for (bool is_double : {false, true}) {
        const std::string width = is_double ? "double" : "single";
        dir.write("in.flt", grid_of_width(is_double, {40, 30, 1234.5, -77.25, 0.1, -9999}, cells));
        ASSERT_EQ(dir.run({"in.flt", "p17.asc", "17"}).status, 0);
        ASSERT_EQ(dir.run({"in.flt", "p6.asc"}).status, 0);

        // 17 significant digits identify a double exactly, so reading the text and writing it
        // again must change nothing. The next pair goes further: 6 digits taken from the 17-digit
        // text must equal 6 digits taken from the binary grid.
        ASSERT_EQ(dir.run({"p17.asc", "again17.asc", "17"}).status, 0);
        EXPECT_EQ(dir.read("again17.asc"), dir.read("p17.asc")) << width;
        ASSERT_EQ(dir.run({"p17.asc", "again6.asc", "6"}).status, 0);
        EXPECT_EQ(dir.read("again6.asc"), dir.read("p6.asc")) << width;

        // Text written at 6 digits or more comes back after a detour
        // through 17 digits.
        for (const std::string precision : {"6", "9"}) {
            ASSERT_EQ(dir.run({"in.flt", "text.asc", precision}).status, 0);
            ASSERT_EQ(dir.run({"text.asc", "detour.asc", "17"}).status, 0);
            ASSERT_EQ(dir.run({"detour.asc", "back.asc", precision}).status, 0);
            EXPECT_EQ(dir.read("back.asc"), dir.read("text.asc")) << width << " at " << precision;
        }

        const std::string p6 = dir.read("p6.asc");
        for (const char* text : {"\t1.#INF\t", "\t-1.#INF\t", "\t-1.#IND\t", "\t1.#QNAN\t", "\t-1.#QNAN\t"}) {
            EXPECT_NE(p6.find(text), std::string::npos) << width << ": " << text;
        }
        // Widening to 8 bytes makes a 4-byte signalling NaN quiet.
        EXPECT_EQ(p6.find("\t1.#SNAN\t") != std::string::npos, is_double) << width;
    }
}

// The sign decides for a plain NaN: "nan" becomes 1.#QNAN and "-nan" becomes -1.#IND, the negative
// default NaN. That is also why a positive 1.#IND comes out as 1.#QNAN. What stands in the
// parentheses of nan(...) does not matter, so nan(snan) is still quiet.
TEST(cli_text_input, reads_infinities_and_nans_in_every_spelling)
{
    // Texts of other tools, then rastex's own, and what each is written as.
    const std::pair<const char*, const char*> cells[] = {
        {"inf", "1.#INF"},
        {"-INF", "-1.#INF"},
        {"+Infinity", "1.#INF"},
        {"nan", "1.#QNAN"},
        {"-nan", "-1.#IND"},
        {"NaN", "1.#QNAN"},
        {"1.#INF", "1.#INF"},
        {"-1.#INF", "-1.#INF"},
        {"1.#IND", "1.#QNAN"},
        {"-1.#IND", "-1.#IND"},
        {"1.#QNAN", "1.#QNAN"},
        {"-1.#QNAN", "-1.#QNAN"},
        {"1.#SNAN", "1.#SNAN"},
        {"-1.#SNAN", "-1.#SNAN"},
        {"1.#INF00", "1.#INF"},
        {"-1.#IND00", "-1.#IND"},
        // As the Windows runtime writes NaNs, and C99's nan(chars).
        {"-nan(ind)", "-1.#IND"},
        {"nan(ind)", "1.#QNAN"},
        {"nan(snan)", "1.#QNAN"},
        {"NAN(123)", "1.#QNAN"},
        {"-NaN(a_1)", "-1.#IND"},
        {"nan()", "1.#QNAN"},
    };
    std::string row_in;
    std::string row_out;
    // Builds the input row and the expected row side by side, joined by spaces and by tabs, with
    // no separator before the first cell. The column count comes from the same table, so a new
    // entry needs no other change.
    for (const auto& [in, out] : cells) {
        row_in += std::string(row_in.empty() ? "" : " ") + in;
        row_out += std::string(row_out.empty() ? "" : "\t") + out;
    }
    const std::string header = "ncols " + std::to_string(std::size(cells)) + "\nnrows 1\nxllcorner 0\nyllcorner 0\n" +
                               "cellsize 1\nnodata_value 1.#INF00\n";
    scratch_dir dir;
    dir.write("in.asc", header + row_in + "\n");
    for (const char* precision : {"6", "17"}) {
        auto r = dir.run({"in.asc", "out.asc", precision});
        EXPECT_EQ(r.status, 0) << r.out;
        std::string out = dir.read("out.asc");
        // The comparison starts at the marker line and runs to the end of the file. In the header
        // an infinity is filled up to six places after the point, 1.#INF00, while cells have the
        // short form.
        EXPECT_EQ(out.substr(out.find("nodata_value")), "nodata_value\t1.#INF00\r\n" + row_out + "\r\n");
    }
}

TEST(cli_text_input, infinities_and_nans_are_whole_at_every_precision)
{
    // Each kind as other tools write it, and an ordinary value after them.
    scratch_dir dir;
    dir.write("in.asc",
              "ncols 8\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
              "inf -inf -nan nan -1.#QNAN 1.#SNAN -1.#SNAN 0.125\n");
    for (int precision = 1; precision <= 17; ++precision) {
        const std::string p = std::to_string(precision);
        ASSERT_EQ(dir.run({"in.asc", "out.asc", p}).status, 0) << p;
        const std::string out = dir.read("out.asc");
        // 0.125 is exact in binary and lies halfway between 0.12 and 0.13, so two digits show that
        // ties are rounded away from zero. It also shows that the precision still reaches ordinary
        // cells behind the special ones.
        const std::string tenth_and_a_quarter = precision == 1 ? "0.1" : precision == 2 ? "0.13" : "0.125";
        EXPECT_EQ(out.substr(out.find("-9999.000000\r\n") + 14),
                  "1.#INF\t-1.#INF\t-1.#IND\t1.#QNAN\t-1.#QNAN\t1.#SNAN\t-1.#SNAN\t" + tenth_and_a_quarter + "\r\n")
            << p;
        // Written at any precision, they are read back as themselves.
        ASSERT_EQ(dir.run({"out.asc", "again.asc", p}).status, 0) << p;
        EXPECT_EQ(dir.read("again.asc"), out) << p;
    }
}

// Grids typed after the layouts other GIS tools export, and what each
// becomes.
TEST(cli_text_input, reads_grids_that_other_tools_export)
{
    // Shared by four fixtures that lay out the same grid differently, so their outputs must be
    // identical.
    const std::string utm_2x2 =
        "ncols\t2\r\nnrows\t2\r\nxllcorner\t512000.000000\r\nyllcorner\t4100000.000000\r\n"
        "cellsize\t25.000000\r\nnodata_value\t-9999.000000\r\n1.5\t-9999\r\n0.25\t7\r\n";
    // The expected header has one cellsize line where the cells are square and a dx and a dy line
    // where they are not. Small numbers differ by place: a marker of 0.0000001 is written without
    // an exponent in the header, but as 1e-007 in a cell.
    const std::pair<const char*, std::string> cases[] = {
        {"capitals_and_centres.asc",
         "ncols\t4\r\nnrows\t3\r\nxllcorner\t378923.000000\r\nyllcorner\t4072345.000000\r\n"
         "cellsize\t30.000000\r\nnodata_value\t-9999.000000\r\n"
         "-9999\t-9999\t5\t2\r\n-9999\t20\t100\t36\r\n3\t8\t35\t10\r\n"},
        {"no_nodata_line.asc",
         "ncols\t3\r\nnrows\t2\r\nxllcorner\t-180.000000\r\nyllcorner\t-90.000000\r\n"
         "cellsize\t0.250000\r\nnodata_value\t-9999.000000\r\n"
         "271.5\t-9999\t268.25\r\n270\t269.75\t-9999\r\n"},
        {"one_cell_no_nodata_line.asc",
         "ncols\t1\r\nnrows\t1\r\nxllcorner\t0.000000\r\nyllcorner\t0.000000\r\n"
         "cellsize\t1.000000\r\nnodata_value\t-9999.000000\r\n42\r\n"},
        {"dx_dy_and_nan.asc",
         "ncols\t3\r\nnrows\t2\r\nxllcorner\t500000.000000\r\nyllcorner\t4100000.000000\r\n"
         "cellsize\t12.500000\r\nnodata_value\t1.#QNAN0\r\n"
         "1.5\t1.#QNAN\t-1.#INF\r\n1.#INF\t2.25\t-1.#IND\r\n"},
        {"keywords_in_another_order.asc",
         "ncols\t2\r\nnrows\t2\r\nxllcorner\t300000.000000\r\nyllcorner\t6500000.000000\r\n"
         "cellsize\t100.000000\r\nnodata_value\t-1.000000\r\n0.5\t-1\r\n-1\t7\r\n"},
        // Any keyword first, words of their own among keywords, decimal commas.
        {"nrows_first.asc", utm_2x2},
        {"capitals_nrows_first_centres.asc", utm_2x2},
        {"own_marker_word.asc", utm_2x2},
        {"decimal_comma.asc", utm_2x2},
        // Cells that are not square, and header values six decimals would change.
        {"non_square_centres.asc",
         "ncols\t2\r\nnrows\t2\r\nxllcorner\t-2.2222222\r\nyllcorner\t-2.40717735\r\ndx\t4.4444444\r\n"
         "dy\t4.8143547\r\nnodata_value\t-9999.000000\r\n1.5\t-9999\r\n0.25\t7\r\n"},
        {"long_header_values.asc",
         "ncols\t3\r\nnrows\t2\r\nxllcorner\t270736.067325068\r\nyllcorner\t1067266.69494727\r\n"
         "cellsize\t0.000833333333\r\nnodata_value\t0.0000001\r\n1e-007\t0.1\t-0\r\n3.25\t1e-007\t0\r\n"},
        // NaNs as programs built with the Windows runtime write them.
        {"windows_nan_texts.asc",
         "ncols\t4\r\nnrows\t2\r\nxllcorner\t100.500000\r\nyllcorner\t-20.000000\r\ncellsize\t0.500000\r\n"
         "nodata_value\t-9999.000000\r\n1.25\t-1.#IND\t7\t1.#QNAN\r\n-9999\t3.5\t1.#QNAN\t-1.#INF\r\n"},
    };
    for (const auto& [fixture, expected] : cases) {
        scratch_dir dir;
        auto r = dir.run({std::string(RASTEX_FIXTURES "/") + fixture, "out.asc"});
        EXPECT_EQ(r.status, 0) << fixture << ": " << r.out;
        // A dot for each row, the lines after the marker's.
        const std::string rows = expected.substr(expected.find("nodata_value"));
        EXPECT_EQ(r.out,
                  std::string(static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n') - 1), '.') + "\r\n")
            << fixture;
        EXPECT_EQ(dir.read("out.asc"), expected) << fixture;
        // rastex reads its own output back to the same bytes.
        EXPECT_EQ(dir.run({"out.asc", "again.asc"}).status, 0) << fixture;
        EXPECT_EQ(dir.read("again.asc"), expected) << fixture;
    }
}

// Header values that six decimals would change are written with the
// digits that keep them, from binary grids of both widths and text grids.
TEST(cli, header_values_keep_their_value)
{
    // As a float, 270736.067325068 becomes 270736.0625, since neighbouring floats are 1/32 apart
    // there, and six decimals hold that exactly. 1/1200 needs more digits in both widths:
    // 0.00083333335 is enough to find the float again, 0.0008333333333333334 the double.
    const std::vector<double> header = {2, 1, -105.560416666684, 270736.067325068, 1.0 / 1200, -9999};
    const std::pair<bool, std::string> widths[] = {
        {false, "xllcorner\t-105.560417\r\nyllcorner\t270736.062500\r\ncellsize\t0.00083333335\r\n"},
        {true, "xllcorner\t-105.560416666684\r\nyllcorner\t270736.067325068\r\ncellsize\t0.0008333333333333334\r\n"},
    };
    for (const auto& [is_double, lines] : widths) {
        scratch_dir dir;
        dir.write("in.flt", grid_of_width(is_double, header, {1, 2}));
        auto r = dir.run({"in.flt", "out.asc"});
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string expected = "ncols\t2\r\nnrows\t1\r\n" + lines + "nodata_value\t-9999.000000\r\n1\t2\r\n";
        EXPECT_EQ(dir.read("out.asc"), expected) << (is_double ? "double" : "single");
        // Read back, the text gives the same header again.
        EXPECT_EQ(dir.run({"out.asc", "again.asc"}).status, 0);
        EXPECT_EQ(dir.read("again.asc"), expected) << (is_double ? "double" : "single");
    }
    scratch_dir dir;
    dir.write("in.asc",
              "ncols 2\nnrows 1\nxllcorner -105.560416666684\nyllcorner 0\ncellsize 0.000833333333\n"
              "nodata_value 1e-7\n1e-7 -0\n");
    auto r = dir.run({"in.asc", "out.asc"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The marker here is 1e-7, so the cell -0 is not no-data and keeps its sign; compare the test
    // with a marker of zero.
    EXPECT_EQ(dir.read("out.asc"),
              "ncols\t2\r\nnrows\t1\r\nxllcorner\t-105.560416666684\r\nyllcorner\t0.000000\r\n"
              "cellsize\t0.000833333333\r\nnodata_value\t0.0000001\r\n1e-007\t-0\r\n");
}

TEST(cli_text_input, long_numbers_read_as_their_short_forms)
{
    // Numbers far longer than the reader's window of 1 MiB, their
    // exponents offsetting their length, beside what they stand for.
    const std::string zeros(1100000, '0');
    // The exponents undo the padding: 1 followed by 1100000 zeros, times ten to the -1100000, is
    // 1, and 3 with the same zeros and e-1100003 is 0.003. The fifth entry also pads the exponent
    // itself and uses a decimal comma. The last is a NaN whose parentheses hold 1100000 letters.
    const std::pair<std::string, std::string> cells[] = {
        {"1" + zeros + "e-1100000", "1"},
        {"0." + zeros + "1e1100001", "1"},
        {"-0." + zeros + "125e+1100000", "-0.125"},
        {"3" + zeros + "e-1100003", "0.003"},
        {"0," + zeros + "5e" + zeros + "1100001", "5"},
        {"-nan(" + std::string(1100000, 'x') + ")", "-nan"},
    };
    std::string long_row;
    std::string short_row;
    for (const auto& [long_form, short_form] : cells) {
        long_row += long_form + " ";
        short_row += short_form + " ";
    }
    const std::string header =
        "ncols " + std::to_string(std::size(cells)) + "\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    scratch_dir dir;
    dir.write("long.asc", header + long_row + "\n");
    dir.write("short.asc", header + short_row + "\n");
    for (const char* name : {"long.asc", "short.asc"}) {
        auto r = dir.run({name, std::string(name) + ".out", "17"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.out;
    }
    EXPECT_EQ(dir.read("long.asc.out"), dir.read("short.asc.out"));
    // Equal files alone could both be wrong, so the short form is also checked against the values
    // themselves, at 17 digits.
    EXPECT_NE(dir.read("short.asc.out").find("\r\n1\t1\t-0.125\t0.0030000000000000001\t5\t-1.#IND\r\n"),
              std::string::npos);
}

// Equal dx and dy are folded into one cellsize line. NaN does not compare equal to itself, so "dx
// nan dy nan" keeps two lines, whereas a single cellsize of NaN stays one line.
TEST(cli_text_input, a_square_cell_keeps_one_cellsize_line_whatever_its_size)
{
    const std::pair<std::string, std::string> sizes[] = {
        {"cellsize nan", "cellsize\t1.#QNAN0\r\n"},
        {"CELLSIZE -1.#IND", "cellsize\t-1.#IND00\r\n"},
        {"dx 2 dy 2", "cellsize\t2.000000\r\n"},
        {"dx nan dy nan", "dx\t1.#QNAN0\r\ndy\t1.#QNAN0\r\n"},
    };
    for (const auto& [given, written] : sizes) {
        scratch_dir dir;
        dir.write("in.asc", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\n" + given + "\n5\n");
        auto r = dir.run({"in.asc", "out.asc"});
        EXPECT_EQ(r.status, 0) << given;
        EXPECT_EQ(dir.read("out.asc"), "ncols\t1\r\nnrows\t1\r\nxllcorner\t0.000000\r\nyllcorner\t0.000000\r\n" +
                                           written + "nodata_value\t-9999.000000\r\n5\r\n")
            << given;
    }
}

// -0 compares equal to 0, so the cell counts as no-data and is written the way the marker is,
// without a sign. -0.5 is an ordinary value and keeps its own.
TEST(cli_text_input, no_data_marker_zero_turns_minus_zero_into_zero)
{
    scratch_dir dir;
    dir.write("in.asc", "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 0\n-0 0 -0.5\n");
    auto r = dir.run({"in.asc", "out.asc"});
    EXPECT_EQ(r.status, 0);
    std::string out = dir.read("out.asc");
    EXPECT_EQ(out.substr(out.find("nodata_value")), "nodata_value\t0.000000\r\n0\t0\t-0.5\r\n");
}

TEST(cli_text_input, malformed_text_is_reported)
{
    // The same header values as header_3x2, so what is written before a bad cell can be compared
    // with header_lines_3x2.
    const std::string header = "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 5\nnodata_value -9999\n";
    struct bad_case {
        std::string text;
        int status;
        std::string out;
        // The whole output file, header lines included, unlike the field of the same name in
        // count_case, which starts behind them.
        std::string body;
    };
    // A fault in the header gives status 1 and an empty file; a fault among the cells gives status
    // 5 and keeps the header and the rows finished before it. "ncol" is already enough to be taken
    // as text, where "nco" ends with 98. Header faults include a dx without dy, a repeated keyword
    // and a number with two commas. 0x1A ends the text, so the row "1 2" stops at two values.
    const bad_case cases[] = {
        {"ncol", 1, "error reading fiel header from in.asc\r\n", ""},
        {"ncols 3\nnrows two\n", 1, "error reading fiel header from in.asc\r\n", ""},
        {header + "1 2 3\n4 5\n", 5, ".error reading from in.asc in row 2 (2 values read)\r\n",
         header_lines_3x2 + "1\t2\t3\r\n"},
        {header + "1 2 3\n4 1.#J 6\n", 5, ".error reading from in.asc in row 2 (2 values read)\r\n",
         header_lines_3x2 + "1\t2\t3\r\n"},
        {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ndx 1\n1 2 3\n4 5 6\n", 1,
         "error reading fiel header from in.asc\r\n", ""},
        {"ncols 3\nnrows 2\nxll 0\nyllcorner 0\nxllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n", 1,
         "error reading fiel header from in.asc\r\n", ""},
        {"ncols 3\nnrows 2\nxllcorner 0,5\nyllcorner 0\ncellsize 1,0,0\n1 2 3\n4 5 6\n", 1,
         "error reading fiel header from in.asc\r\n", ""},
        {header + "1 2 3\n4,5;6\n", 5, ".error reading from in.asc in row 2 (0 values read)\r\n",
         header_lines_3x2 + "1\t2\t3\r\n"},
        {"NCOLS 3\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\nNCOLS 3\n1 2 3\n4 5 6\n", 1,
         "error reading fiel header from in.asc\r\n", ""},
        {header + "1 2\x1a 3\n4 5 6\n", 5, "error reading from in.asc in row 1 (2 values read)\r\n", header_lines_3x2},
        // Nothing but letters, digits and underscores between the
        // parentheses of nan(...), and a ")" to close them.
        {header + "1 2 3\n4 nan( 6\n", 5, ".error reading from in.asc in row 2 (1 values read)\r\n",
         header_lines_3x2 + "1\t2\t3\r\n"},
        {header + "1 2 3\n4 5 nan(ind\n", 5, ".error reading from in.asc in row 2 (2 values read)\r\n",
         header_lines_3x2 + "1\t2\t3\r\n"},
        {header + "1 2 -nan(a-b)\n4 5 6\n", 5, "error reading from in.asc in row 1 (2 values read)\r\n",
         header_lines_3x2},
        {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value nan(x-y)\n1 2 3\n4 5 6\n", 1,
         "error reading fiel header from in.asc\r\n", ""},
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        dir.write("in.asc", c.text);
        auto r = dir.run({"in.asc", "out.asc"});
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(dir.read("out.asc"), c.body) << c.text;
    }
}

} // namespace
