#include "platform/text_input.h"

#include <cstring>

namespace rastex {

namespace {

constexpr char ctrl_z = 0x1A;

// Turns each CR LF in [first, last) into LF, in place; returns the new end.
char* drop_cr_before_lf(char* first, char* last)
{
    char* cr = static_cast<char*>(std::memchr(first, '\r', static_cast<std::size_t>(last - first)));
    if (cr == nullptr) {
        return last;
    }
    // Move the text between line ends down in whole pieces.
    char* out = cr;
    char* in = cr;
    while (cr != nullptr) {
        std::size_t piece = static_cast<std::size_t>(cr - in);
        std::memmove(out, in, piece);
        out += piece;
        in = cr + 1;
        if (in == last || *in != '\n') {
            *out++ = '\r';
        }
        cr = static_cast<char*>(std::memchr(in, '\r', static_cast<std::size_t>(last - in)));
    }
    std::size_t rest = static_cast<std::size_t>(last - in);
    std::memmove(out, in, rest);
    return out + rest;
}

} // namespace

text_reader make_text_reader(byte_source& source, std::size_t capacity)
{
    text_reader r;
    r.source = &source;
    r.data.resize(capacity < 2 ? 2 : capacity);
    r.limit = capacity < min_text_window ? min_text_window : capacity;
    return r;
}

bool fill_text_reader(text_reader& r)
{
    std::size_t kept = r.end - r.pos;
    if (r.at_end && !r.held_cr) {
        return false;
    }
    if (r.pos > 0) {
        std::memmove(r.data.data(), r.data.data() + r.pos, kept);
        r.pos = 0;
        r.end = kept;
    }
    // Room for the held CR and at least one new byte.
    if (r.data.size() - kept < 2) {
        if (kept + 2 > r.limit) {
            return false;
        }
        r.data.resize(r.data.size() * 2 < r.limit ? r.data.size() * 2 : r.limit);
    }
    char* fresh = r.data.data() + kept;
    std::size_t held = r.held_cr ? 1 : 0;
    if (r.held_cr) {
        fresh[0] = '\r';
        r.held_cr = false;
    }
    std::size_t got = 0;
    if (!r.at_end) {
        std::size_t want = r.data.size() - kept - held;
        got = read_bytes(*r.source, fresh + held, want);
        if (got < want) {
            r.at_end = true;
        }
        if (void* z = std::memchr(fresh + held, ctrl_z, got)) {
            got = static_cast<std::size_t>(static_cast<char*>(z) - (fresh + held));
            r.at_end = true;
        }
    }
    char* last = drop_cr_before_lf(fresh, fresh + held + got);
    if (!r.at_end && last != fresh && last[-1] == '\r') {
        --last;
        r.held_cr = true;
    }
    r.end = static_cast<std::size_t>(last - r.data.data());
    return r.end > kept;
}

bool read_text_line(std::FILE* in, std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        int c = std::getc(in);
        if (c == EOF || c == ctrl_z) {
            if (c == ctrl_z) {
                std::ungetc(c, in); // the input stays ended for later prompts
            }
            return any;
        }
        any = true;
        if (c == '\r') {
            int next = std::getc(in);
            if (next == '\n') {
                return true;
            }
            if (next != EOF) {
                std::ungetc(next, in);
            }
        } else if (c == '\n') {
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

} // namespace rastex
