/*
 * Converts file names between UTF-16 and the run's byte form, and prepares them for Windows calls
 * and from console input. Both directions work one code point at a time: surrogate pairs are
 * joined before encoding and split again after decoding, while a lone surrogate passes through as
 * an ordinary three-byte value.
 */
#include "platform/wide_names.h"

namespace rastex {

namespace {

bool is_high_surrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void put_code_point(std::string& out, char32_t c)
{
    auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

void put_utf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and lower ten bits 0x200 give
        // 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

} // namespace

std::string wtf8_from_utf16(std::u16string_view name)
{
    std::string out;
    // Three bytes per unit is the most needed, as a surrogate pair takes four bytes for two units.
    out.reserve(name.size() * 3);
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (is_high_surrogate(c) && i + 1 < name.size() && is_low_surrogate(name[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        put_code_point(out, c); // a lone surrogate takes three bytes like any other
    }
    return out;
}

std::u16string utf16_from_wtf8(std::string_view name)
{
    std::u16string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        // Length 0 marks bytes that cannot lead: 0x80 to 0xBF only continue a sequence, 0xC0 and
        // 0xC1 could only start overlong forms, and 0xF5 upward would pass U+10FFFF.
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // The length is checked before the loop reads ahead, so a sequence cut off by the end of
        // the name is never read past it.
        bool whole = length != 0 && i + length <= name.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms and code points beyond U+10FFFF are no sequence.
        whole = whole && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF));
        if (!whole) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so a valid character right after a broken lead is still
            // found; a name ending in the cut sequence E2 82 gives two U+FFFD.
            ++i;
            continue;
        }
        put_utf16(out, c);
        i += length;
    }
    return out;
}

std::u16string extended_length_path(std::u16string_view full_path)
{
    // This test must come first, since these prefixes also begin with the two backslashes that
    // mark a server path below.
    if (full_path.starts_with(u"\\\\?\\") || full_path.starts_with(u"\\\\.\\")) {
        return std::u16string(full_path);
    }
    if (full_path.starts_with(u"\\\\")) {
        return u"\\\\?\\UNC\\" + std::u16string(full_path.substr(2));
    }
    return u"\\\\?\\" + std::u16string(full_path);
}

bool name_from_console_line(std::u16string_view typed, std::string& name)
{
    const std::size_t stop = typed.find_first_of(u"\n\x1a");
    // A leading Ctrl-Z ends the input, whereas a leading line feed is an empty line and still
    // returns true.
    if (stop == 0 && typed[0] == u'\x1a') {
        name.clear();
        return false;
    }
    std::u16string_view line = typed.substr(0, stop);
    // A CR goes only as part of CR LF; one before a Ctrl-Z stays in the name.
    if (stop != std::u16string_view::npos && typed[stop] == u'\n' && !line.empty() && line.back() == u'\r') {
        line.remove_suffix(1);
    }
    name = wtf8_from_utf16(line);
    // Nothing typed at all counts as ended input.
    return !typed.empty();
}

} // namespace rastex
