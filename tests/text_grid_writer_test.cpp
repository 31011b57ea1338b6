/*
 * Checks the exact bytes that the text grid writer puts out for headers and rows. Each test fills
 * a temporary file through a writer, flushes it, reads the bytes back and compares them with
 * literal text, so tabs, CRLF ends and digit counts all matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "grid_fixtures.h"
#include "output/text_grid_writer.h"

namespace {

using rastex_test::contents_of;

// Takes a plain function pointer, so only lambdas without captures can be passed; they must build
// their header or rows inside.
std::string written(void (*write)(rastex::text_writer&))
{
    std::FILE* f = std::tmpfile();
    rastex::text_writer w = rastex::make_text_writer(f, 64);
    write(w);
    // The flush must come before the read, and a failed expectation here still lets the file be
    // closed.
    EXPECT_TRUE(rastex::flush_text_writer(w));
    std::string bytes = contents_of(f);
    std::fclose(f);
    return bytes;
}

TEST(write_text_header, writes_six_lines_with_truncated_counts)
{
    std::string text = written([](rastex::text_writer& w) {
        rastex::grid_header h;
        // 0.0000006 would round to 0.000001 at six decimals, so it is expected with seven.
        h.values = {3.7, 2.9, -0.0, 0.0000006, 100, -9999, 1, 2, 3, 4, 5, 6};
        rastex::write_text_header(w, h);
    });
    EXPECT_EQ(text,
              "ncols\t3\r\nnrows\t2\r\nxllcorner\t-0.000000\r\nyllcorner\t0.0000006\r\n"
              "cellsize\t100.000000\r\nnodata_value\t-9999.000000\r\n");
}

std::string header_written(const rastex::grid_header& h)
{
    std::FILE* f = std::tmpfile();
    rastex::text_writer w = rastex::make_text_writer(f, 64);
    rastex::write_text_header(w, h);
    EXPECT_TRUE(rastex::flush_text_writer(w));
    std::string bytes = contents_of(f);
    std::fclose(f);
    return bytes;
}

TEST(write_text_header, cells_that_are_not_square_take_dx_and_dy_lines)
{
    rastex::grid_header h;
    h.values = {3, 2, 10, 20, 4.4444444, -9999};
    // A dy unlike the fifth value, 4.4444444, replaces the cellsize line with dx and dy.
    h.dy = 4.8143547;
    EXPECT_EQ(header_written(h),
              "ncols\t3\r\nnrows\t2\r\nxllcorner\t10.000000\r\nyllcorner\t20.000000\r\n"
              "dx\t4.4444444\r\ndy\t4.8143547\r\nnodata_value\t-9999.000000\r\n");
}

TEST(write_text_header, keeps_header_values_in_the_width_they_were_stored)
{
    for (bool four_byte : {false, true}) {
        rastex::grid_header h;
        h.values = {1, 1, 0.1f, 0, 0.1f, -9999};
        h.four_byte_values = four_byte;
        // 0.1f widens to 0.10000000149011612; as a 4-byte value, 0.100000 already reads back to
        // it.
        const std::string tenth = four_byte ? "0.100000" : "0.10000000149011612";
        EXPECT_EQ(header_written(h), "ncols\t1\r\nnrows\t1\r\nxllcorner\t" + tenth + "\r\nyllcorner\t0.000000\r\n" +
                                         "cellsize\t" + tenth + "\r\nnodata_value\t-9999.000000\r\n");
    }
}

TEST(write_text_header, counts_outside_32_bits_show_the_hardware_result)
{
    std::string text = written([](rastex::text_writer& w) {
        rastex::grid_header h;
        // NaN and 3e9, which is above 2147483647, both become the lowest 32-bit integer.
        h.values = {std::nan(""), 3e9, std::numeric_limits<double>::infinity(), 0, 0, 0};
        rastex::write_text_header(w, h);
    });
    EXPECT_EQ(text.substr(0, text.find("yllcorner")),
              "ncols\t-2147483648\r\nnrows\t-2147483648\r\nxllcorner\t1.#INF00\r\n");
}

TEST(write_text_row, separates_with_tabs_and_ends_with_crlf)
{
    std::string text = written([](rastex::text_writer& w) {
        const double row[] = {1.5, -9999, 0.1, 1e-5};
        rastex::write_text_row(w, row, 6);
        rastex::write_text_row(w, {}, 6); // an empty row writes nothing
        const double one[] = {567};
        // At one digit 567 rounds to 6e+002, since its exponent 2 is not below the precision.
        rastex::write_text_row(w, one, 1);
    });
    EXPECT_EQ(text, "1.5\t-9999\t0.1\t1e-005\r\n6e+002\r\n");
}

} // namespace
