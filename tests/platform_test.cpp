#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "grid_fixtures.h"
#include "platform/byte_source.h"
#include "platform/file_identity.h"
#include "platform/text_input.h"
#include "platform/text_output.h"
#include "platform/wide_names.h"
#include "targets/routes.h"

namespace {

using rastex_test::contents_of;
using rastex_test::file_with;

TEST(text_writer, turns_line_feeds_into_crlf_across_buffer_boundaries)
{
    // The text is written at four capacities so that line ends meet the buffer's edge at different
    // places; all four must give the same bytes.
    for (std::size_t capacity : {2u, 3u, 7u, 4096u}) {
        std::FILE* f = std::tmpfile();
        rastex::text_writer w = rastex::make_text_writer(f, capacity);
        rastex::write_text(w, "ab\ncdefgh\n\nx");
        // The writer adds a CR before each line feed without looking at what precedes it, so a CR
        // passed in by the caller stays and this pair comes out as "\r\r\n".
        rastex::write_text(w, "\r\n");
        // The last characters may still sit in the writer's buffer, so the flush has to come
        // before the stream is looked at. Flushing instead of closing keeps f open for
        // contents_of.
        ASSERT_TRUE(rastex::flush_text_writer(w));
        EXPECT_EQ(contents_of(f), "ab\r\ncdefgh\r\n\r\nx\r\r\n") << capacity;
        std::fclose(f);
    }
}

TEST(text_writer, reports_a_full_disk)
{
    // On Linux each write to /dev/full fails with "no space left on device", which makes the
    // failure repeatable. Systems without it skip the test.
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // The text is 32 bytes, twice this capacity. Wherever the failure turns up first, the result
    // of the close has to report it.
    rastex::text_writer w = rastex::make_text_writer(f, 16);
    rastex::write_text(w, "some text that fills the buffer\n");
    EXPECT_FALSE(rastex::close_text_writer(w));
}

// Everything a reader delivers, taking it in the smallest steps.
std::string read_all(const std::string& bytes, std::size_t capacity)
{
    std::FILE* f = file_with(bytes);
    rastex::byte_source source = rastex::make_byte_source(f);
    rastex::text_reader r = rastex::make_text_reader(source, capacity);
    std::string text;
    // The unread text lies from pos to end. Moving pos up to end marks it as taken, which gives
    // the next fill room and keeps the same text from being appended twice.
    while (rastex::fill_text_reader(r)) {
        text.append(r.data.data() + r.pos, r.end - r.pos);
        r.pos = r.end;
    }
    std::fclose(f);
    return text;
}

TEST(text_reader, translates_crlf_and_stops_at_ctrl_z)
{
    // A CR goes only when a line feed follows directly: in "a\rb\r\r\n" the first two CRs stay and
    // the third is dropped. A CR that is last, or that stands before Ctrl-Z, is text and stays.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},       {"a\rb\r\r\n", "a\rb\r\n"},       {"ends in cr\r", "ends in cr\r"},
        {"cut\r\n\x1a after", "cut\n"}, {std::string("\r\x1a", 2), "\r"}, {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        for (std::size_t capacity : {2u, 3u, 5u, 1024u}) {
            EXPECT_EQ(read_all(bytes, capacity), text) << capacity;
        }
    }
}

// Every route translates a block as a byte at a time does: CRs and Ctrl-Z
// at and around the edges of its 32-byte steps, runs of CRs, a CR last,
// and random text dense in both bytes.
TEST(translate_text, every_route_translates_as_a_byte_at_a_time)
{
    const auto by_bytes = [](const std::string& in, bool& ctrl_z) {
        std::string out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i] == '\x1a') {
                ctrl_z = true;
                break;
            }
            if (in[i] != '\r' || i + 1 == in.size() || in[i + 1] != '\n') {
                out += in[i];
            }
        }
        return out;
    };
    std::vector<std::string> blocks;
    for (std::size_t at : {0u, 1u, 30u, 31u, 32u, 33u, 63u, 64u, 70u}) {
        for (const char* mark : {"\r\n", "\r", "\r\r\n", "\x1a", "\r\x1a\n"}) {
            std::string b(80, 'x');
            b.insert(at, mark);
            blocks.push_back(b);
            blocks.push_back(b.substr(0, at + 1)); // cut just after the mark's first byte
        }
    }
    std::mt19937_64 rng(15);
    for (int i = 0; i < 2000; ++i) {
        std::string b(rng() % 200, 'x');
        for (char& c : b) {
            const auto pick = rng() % 64;
            c = pick == 0 ? '\x1a' : pick < 6 ? '\r' : pick < 10 ? '\n' : static_cast<char>('0' + pick % 10);
        }
        blocks.push_back(b);
    }
    for (const std::string& block : blocks) {
        bool expected_ctrl_z = false;
        const std::string expected = by_bytes(block, expected_ctrl_z);
        for (const rastex::route_kernels* route : rastex::running_routes()) {
            std::string text = block;
            bool ctrl_z = false;
            char* end = route->translate(text.data(), text.data() + text.size(), ctrl_z);
            ASSERT_EQ(std::string(text.data(), end), expected) << route->name;
            ASSERT_EQ(ctrl_z, expected_ctrl_z);
        }
    }
}

TEST(byte_source, serves_the_bytes_taken_ahead_then_the_stream)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        // The 64 different characters in turn make a lost, repeated or displaced byte show up as a
        // mismatch.
        bytes.push_back(static_cast<char>('0' + i % 64));
    }
    // Blocks of the least size and of the default; reads within a block,
    // across blocks, and of half a block or more, which bypass it.
    for (std::size_t block : {rastex::max_look_ahead, rastex::source_block_size}) {
        for (std::size_t ahead : {0u, 1u, 7u, 64u}) {
            for (std::size_t step : {1u, 3u, 31u, 32u, 64u, 100u, 1000u}) {
                std::FILE* f = file_with(bytes);
                rastex::byte_source s = rastex::make_byte_source(f, block);
                // Looking ahead must not use the bytes up: the reads below have to deliver them
                // again, before the rest of the stream.
                EXPECT_EQ(rastex::look_ahead(s, ahead), bytes.substr(0, ahead)) << ahead;
                std::string got;
                std::vector<char> chunk(step);
                std::size_t n;
                while ((n = rastex::read_bytes(s, chunk.data(), step)) > 0) {
                    got.append(chunk.data(), n);
                }
                EXPECT_EQ(got, bytes) << "block " << block << ", " << ahead << " ahead, " << step << " at a time";
                std::fclose(f);
            }
        }
    }
}

TEST(text_reader, never_grows_its_window_beyond_the_limit)
{
    std::FILE* f = file_with(std::string(1000, '7'));
    rastex::byte_source source = rastex::make_byte_source(f);
    rastex::text_reader r = rastex::make_text_reader(source, 2);
    // Nothing is taken here, so the loop ends because the window is full, not because the input
    // has ended. A false result can mean either, and text_window_full tells them apart.
    while (rastex::fill_text_reader(r)) {
    }
    EXPECT_TRUE(rastex::text_window_full(r));
    EXPECT_EQ(r.data.size(), rastex::min_text_window);
    r.pos = r.end; // taken: there is room again
    EXPECT_TRUE(rastex::fill_text_reader(r));
    std::fclose(f);
}

// A window that keeps a tail of its text at each fill, as the grid reader
// keeps an item cut short, still gives every byte once, fills up when
// one item outgrows it, and, where it has room to spare, places what it
// reads next at the stream's own place within 64 bytes, where the
// system's copy is fastest. With CR LF line ends the same holds of the
// translated text, a CR held back at the end of a read included, up to
// a Ctrl-Z.
TEST(text_reader, keeps_what_it_reads_next_in_step_with_the_stream)
{
    for (const bool crlf : {false, true}) {
        std::string bytes;
        std::string text_wanted;
        std::mt19937 random(7);
        while (bytes.size() < 300000) {
            const std::string item(random() % 9 + 1, static_cast<char>('0' + random() % 10));
            bytes += item + (crlf ? "\r\n" : " ");
            text_wanted += item + (crlf ? "\n" : " ");
        }
        bytes += std::string(20000, '9'); // longer than the window
        text_wanted += std::string(20000, '9');
        if (crlf) {
            bytes += "\x1a and what follows it";
        }
        std::FILE* f = file_with(bytes);
        // Blocks smaller than the window, so that its reads go straight to it.
        rastex::byte_source source = rastex::make_byte_source(f, 4096);
        rastex::look_ahead(source, 5);
        rastex::text_reader r = rastex::make_text_reader(source, 8192);
        std::string text;
        std::size_t in_step = 0;
        while (!rastex::text_window_full(r) && rastex::fill_text_reader(r)) {
            if (source.pos == source.end && !r.at_end) {
                in_step += (reinterpret_cast<std::uintptr_t>(r.data.data() + r.end) - source.taken) % 64 == 0;
            }
            // Take the whole items, and keep the one cut short.
            std::size_t keep = 0;
            while (keep < r.end - r.pos && r.data.data()[r.end - keep - 1] != ' ' &&
                   r.data.data()[r.end - keep - 1] != '\n') {
                ++keep;
            }
            text.append(r.data.data() + r.pos, r.end - r.pos - keep);
            r.pos = r.end - keep;
        }
        EXPECT_TRUE(rastex::text_window_full(r)) << crlf;
        text.append(r.data.data() + r.pos, r.end - r.pos);
        r.pos = r.end;
        while (rastex::fill_text_reader(r)) {
            text.append(r.data.data() + r.pos, r.end - r.pos);
            r.pos = r.end;
        }
        EXPECT_EQ(text, text_wanted) << crlf;
        if (!crlf) {
            // Translated text no longer stands where its bytes were read.
            EXPECT_GT(in_step, 30u);
        }
        std::fclose(f);
    }
}

TEST(read_text_line, reads_one_line_and_leaves_the_rest)
{
    // The last line has no line feed and still counts as a line; only the call after it returns
    // false.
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

    // An empty line returns true with an empty text, which sets it apart from the end of the
    // input.
    f = file_with("\nname");
    ASSERT_TRUE(rastex::read_text_line(f, line));
    EXPECT_EQ(line, "");
    std::fclose(f);

    // The literal is split because a hex escape takes in every hex digit after it: the "a" of
    // "after" would become part of the character.
    f = file_with(
        "a\rb\x1a"
        "after\n");
    ASSERT_TRUE(rastex::read_text_line(f, line));
    EXPECT_EQ(line, "a\rb");
    EXPECT_FALSE(rastex::read_text_line(f, line)); // Ctrl-Z ended the input for good
    std::fclose(f);
}

TEST(wide_names, carry_every_utf16_name_through_bytes_and_back)
{
    // A lone surrogate is coded like any other unit of its size: 0xD800 becomes ED A0 80. In the
    // last case the low half comes before the high one, so the two form no pair and take three
    // bytes each.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"grid.flt", "grid.flt"},
        {u"caf\u00E9", "caf\xC3\xA9"},
        {u"\u03A9\u7F51", "\xCE\xA9\xE7\xBD\x91"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"}, // a surrogate pair is one character
        {u"a\xD800"
         u"b",
         "a\xED\xA0\x80"
         "b"}, // lone surrogates, as Windows names may hold them
        {u"\xDC00\xD83D", "\xED\xB0\x80\xED\xA0\xBD"},
    };
    for (const auto& [wide, bytes] : cases) {
        EXPECT_EQ(rastex::wtf8_from_utf16(wide), bytes);
        EXPECT_EQ(rastex::utf16_from_wtf8(bytes), wide);
    }
    // Every code unit on its own, and every pair of surrogates in a sample.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        // The loop counts in char32_t because a char16_t would wrap from 0xFFFF to 0 and never
        // end.
        const std::u16string one(1, static_cast<char16_t>(c));
        ASSERT_EQ(rastex::utf16_from_wtf8(rastex::wtf8_from_utf16(one)), one) << static_cast<unsigned>(c);
    }
    // Steps of 7 and 5 give 147 times 205 pairs, 30135 in place of more than a million. The size
    // of 4 shows that the halves were joined; coded apart they would take 6 bytes.
    for (char16_t high = 0xD800; high <= 0xDBFF; high += 7) {
        for (char16_t low = 0xDC00; low <= 0xDFFF; low += 5) {
            const std::u16string pair = {high, low};
            ASSERT_EQ(rastex::wtf8_from_utf16(pair).size(), 4u);
            ASSERT_EQ(rastex::utf16_from_wtf8(rastex::wtf8_from_utf16(pair)), pair);
        }
    }
}

TEST(wide_names, bytes_that_start_no_sequence_become_replacement_characters)
{
    // Each byte that starts no valid sequence gives one U+FFFD, and decoding goes on at the very
    // next byte. That is why the "x" after a sequence cut short survives.
    const std::pair<std::string, std::u16string> cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\x80", u"a\uFFFD"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},                     // overlong
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},           // overlong
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xE7\xBD", u"\uFFFD\uFFFD"},                     // cut short
        {"\xE7\xBDx", u"\uFFFD\uFFFDx"},
    };
    for (const auto& [bytes, wide] : cases) {
        EXPECT_EQ(rastex::utf16_from_wtf8(bytes), wide);
    }
}

TEST(wide_names, long_paths_take_the_extended_length_form)
{
    // A drive path gets the prefix in front, a share path gives up its two leading backslashes for
    // "UNC\", and paths that already start with "\\?\" or "\\.\" stay as they are.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\grids\\a.flt", u"\\\\?\\C:\\grids\\a.flt"},
        {u"\\\\server\\share\\a.flt", u"\\\\?\\UNC\\server\\share\\a.flt"},
        {u"\\\\?\\C:\\grids\\a.flt", u"\\\\?\\C:\\grids\\a.flt"},
        {u"\\\\.\\pipe\\grid", u"\\\\.\\pipe\\grid"},
    };
    for (const auto& [full, extended] : cases) {
        EXPECT_EQ(rastex::extended_length_path(full), extended);
    }
}

TEST(name_from_console_line, takes_the_typed_line_in_utf16)
{
    struct line_case {
        std::u16string typed;
        bool ok;
        std::string name;
    };
    // One line end is cut off, a CR inside the line stays, and Ctrl-Z ends the text. An empty line
    // is a valid empty name, while no input, or Ctrl-Z first, is refused.
    const line_case cases[] = {
        {u"caf\u00E9.asc\r\n", true, "caf\xC3\xA9.asc"},
        {u"M\u00FCller\\out.asc\r\n", true, "M\xC3\xBCller\\out.asc"},
        {u"\u03A9\u7F51.asc\n", true, "\xCE\xA9\xE7\xBD\x91.asc"},
        {u"\U0001F600\r\n", true, "\xF0\x9F\x98\x80"},
        {u"a\rb\r\n", true, "a\rb"},
        {u"no line end", true, "no line end"},
        {u"\r\n", true, ""},
        {u"cut\x1a"
         u"after\r\n",
         true, "cut"},
        {u"\x1a\r\n", false, ""},
        {u"", false, ""},
    };
    for (const auto& c : cases) {
        std::string name = "before";
        EXPECT_EQ(rastex::name_from_console_line(c.typed, name), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(name, c.name);
        }
    }
}

TEST(same_identity, never_takes_two_files_for_one)
{
    // Bytes 0 and 15 lie in different halves of the ID, so two IDs can agree in one half and
    // differ in the other.
    auto id_of = [](std::uint8_t low, std::uint8_t high) {
        std::array<std::uint8_t, 16> id{};
        id[0] = low;
        id[15] = high;
        return id;
    };
    std::array<std::uint8_t, 16> invalid;
    invalid.fill(0xFF);
    const rastex::file_identity file{7, id_of(1, 0), u"\\\\?\\C:\\grids\\a.flt"};
    struct identity_case {
        const char* what;
        rastex::file_identity other;
        bool same;
    };
    // In the last case one side has an all-zero ID, which counts as none. The equal paths do not
    // make up for it while the other side has a usable ID.
    const identity_case cases[] = {
        {"same volume and 128-bit ID", {7, id_of(1, 0), u""}, true},
        {"IDs that differ only in their upper 64 bits", {7, id_of(1, 1), u""}, false},
        {"same ID on another volume", {8, id_of(1, 0), u""}, false},
        {"no ID on one side, the same path", {7, {}, file.final_path}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rastex::same_identity(file, c.other), c.same) << c.what;
        // The answer must not depend on which file comes first.
        EXPECT_EQ(rastex::same_identity(c.other, file), c.same) << c.what;
    }
    // Shares that report index 0, and the invalid ID: only the final
    // paths can tell, and unknown paths tell nothing.
    for (const auto& unusable : {std::array<std::uint8_t, 16>{}, invalid}) {
        const rastex::file_identity share_a{0, unusable, u"\\\\?\\UNC\\server\\grids\\a.flt"};
        const rastex::file_identity share_b{0, unusable, u"\\\\?\\UNC\\server\\grids\\b.flt"};
        const rastex::file_identity unknown{0, unusable, u""};
        EXPECT_TRUE(rastex::same_identity(share_a, share_a));
        EXPECT_FALSE(rastex::same_identity(share_a, share_b));
        // A file with neither a usable ID nor a path is not even the same as itself, so callers
        // cannot rely on equal arguments giving true.
        EXPECT_FALSE(rastex::same_identity(unknown, unknown));
    }
}

} // namespace
