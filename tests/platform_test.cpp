#include <gtest/gtest.h>

#include "grid_fixtures.h"
#include "platform/text_input.h"
#include "platform/text_output.h"

namespace {

using rastex_test::contents_of;
using rastex_test::file_with;

TEST(text_writer, turns_line_feeds_into_crlf_across_buffer_boundaries)
{
    for (std::size_t capacity : {2u, 3u, 7u, 4096u}) {
        std::FILE* f = std::tmpfile();
        rastex::text_writer w = rastex::make_text_writer(f, capacity);
        rastex::write_text(w, "ab\ncdefgh\n\nx");
        rastex::write_text(w, "\r\n");
        ASSERT_TRUE(rastex::flush_text_writer(w));
        EXPECT_EQ(contents_of(f), "ab\r\ncdefgh\r\n\r\nx\r\r\n") << capacity;
        std::fclose(f);
    }
}

TEST(text_writer, reports_a_full_disk)
{
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    rastex::text_writer w = rastex::make_text_writer(f, 16);
    rastex::write_text(w, "some text that fills the buffer\n");
    EXPECT_FALSE(rastex::close_text_writer(w));
}

// Everything a reader delivers, taking it in the smallest steps.
std::string read_all(const std::string& bytes, std::size_t capacity)
{
    std::FILE* f = file_with(bytes);
    rastex::text_reader r = rastex::make_text_reader(f, capacity);
    std::string text;
    while (rastex::fill_text_reader(r)) {
        text.append(r.data.data() + r.pos, r.end - r.pos);
        r.pos = r.end;
    }
    std::fclose(f);
    return text;
}

TEST(text_reader, translates_crlf_and_stops_at_ctrl_z)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r\r\n", "a\rb\r\n"},
        {"ends in cr\r", "ends in cr\r"},
        {"cut\r\n\x1a after", "cut\n"},
        {std::string("\r\x1a", 2), "\r"},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        for (std::size_t capacity : {2u, 3u, 5u, 1024u}) {
            EXPECT_EQ(read_all(bytes, capacity), text) << capacity;
        }
    }
}

TEST(read_text_line, reads_one_line_and_leaves_the_rest)
{
    std::FILE* f = file_with("first\r\nsecond\nlast");
    std::string line;
    ASSERT_TRUE(rastex::read_text_line(f, line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(rastex::read_text_line(f, line));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(rastex::read_text_line(f, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(rastex::read_text_line(f, line));
    std::fclose(f);

    f = file_with("\nname");
    ASSERT_TRUE(rastex::read_text_line(f, line));
    EXPECT_EQ(line, "");
    std::fclose(f);

    f = file_with("a\rb\x1a" "after\n");
    ASSERT_TRUE(rastex::read_text_line(f, line));
    EXPECT_EQ(line, "a\rb");
    EXPECT_FALSE(rastex::read_text_line(f, line)); // Ctrl-Z ended the input for good
    std::fclose(f);
}

} // namespace
