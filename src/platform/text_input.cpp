#include "platform/text_input.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "simd/targets_built.h"
#include "targets/routes.h"

#ifdef RASTEX_X86_ROUTES
#define RASTEX_TEXT_ROUTES 1
#include <immintrin.h>
#endif

namespace rastex {

namespace {

constexpr char ctrl_z_byte = 0x1A;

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

char* translate_text_portable(char* first, char* last, bool& ctrl_z)
{
    if (void* z = std::memchr(first, ctrl_z_byte, static_cast<std::size_t>(last - first))) {
        last = static_cast<char*>(z);
        ctrl_z = true;
    }
    return drop_cr_before_lf(first, last);
}

#ifdef RASTEX_TEXT_ROUTES

// One pass where the portable route takes three (the search for Ctrl-Z,
// that for CR, the moves): text without either byte is stored as it is
// loaded, at its place after the CRs dropped before it.
__attribute__((target("avx2"))) char* translate_text_avx2(char* first, char* last, bool& ctrl_z)
{
    char* out = first;
    const char* in = first;
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i z = _mm256_set1_epi8(ctrl_z_byte);
    while (last - in >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const auto special = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, z))));
        if (special == 0) {
            // Stores no byte beyond the 32 loaded, as out <= in.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
            in += 32;
            out += 32;
            continue;
        }
        const auto before = static_cast<std::size_t>(std::countr_zero(special));
        std::memmove(out, in, before);
        out += before;
        in += before;
        if (*in == ctrl_z_byte) {
            ctrl_z = true;
            return out;
        }
        ++in; // the CR, kept unless an LF follows
        if (in == last || *in != '\n') {
            *out++ = '\r';
        }
    }
    // The last bytes, fewer than a step, at their place and then the
    // portable way.
    const auto rest = static_cast<std::size_t>(last - in);
    std::memmove(out, in, rest);
    return translate_text_portable(out, out + rest, ctrl_z);
}

#endif

char* translate_text(char* first, char* last, bool& ctrl_z)
{
    static const auto translate = chosen_route().translate;
    return translate(first, last, ctrl_z);
}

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
    const std::size_t held = r.held_cr ? 1 : 0;
    // Room for the held CR and at least one new byte.
    if (r.data.size() - kept < 2) {
        if (kept + 2 > r.limit) {
            return false;
        }
        std::memmove(r.data.data(), r.data.data() + r.pos, kept);
        r.pos = 0;
        r.end = kept;
        r.data.resize(r.data.size() * 2 < r.limit ? r.data.size() * 2 : r.limit);
    }
    // The kept text moves to the front, or a few bytes past it where that
    // puts what is read next in step with the stream; only where there is
    // room to spare, so that a window still fills up.
    constexpr std::size_t room_to_spare = 4096 + 64;
    std::size_t lead = 0;
    if (!r.at_end && r.data.size() - kept - held >= room_to_spare) {
        lead = stream_aligned_lead(*r.source, r.data.data() + kept + held);
    }
    if (r.pos != lead) {
        std::memmove(r.data.data() + lead, r.data.data() + r.pos, kept);
        r.pos = lead;
        r.end = lead + kept;
    }
    char* fresh = r.data.data() + r.end;
    if (r.held_cr) {
        fresh[0] = '\r';
        r.held_cr = false;
    }
    std::size_t got = 0;
    if (!r.at_end) {
        std::size_t want = r.data.size() - r.end - held;
        got = read_bytes(*r.source, fresh + held, want);
        if (got < want) {
            r.at_end = true;
        }
    }
    bool ctrl_z = false;
    char* last = translate_text(fresh, fresh + held + got, ctrl_z);
    r.at_end = r.at_end || ctrl_z;
    if (!r.at_end && last != fresh && last[-1] == '\r') {
        --last;
        r.held_cr = true;
    }
    const std::size_t before = r.end;
    r.end = static_cast<std::size_t>(last - r.data.data());
    return r.end > before;
}

bool read_text_line(std::FILE* in, std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        int c = std::getc(in);
        if (c == EOF || c == ctrl_z_byte) {
            if (c == ctrl_z_byte) {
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
