/*
 * Sends text straight to the file and tracks it by byte offsets that start at the held header. A
 * short write only records its offset; the writer is failed later, once a flush or the finish has
 * counted past it.
 */
#include "output/ordered_text.h"

#include <cstdio>

#include "platform/files.h"

namespace rastex {

namespace {

void fail_where_flushed(ordered_text& t)
{
    // Strict because failed_at is an offset: 100 counted bytes cover offsets 0 to 99, so a failure
    // at 100 waits.
    if (t.write_failed && t.failed_at < t.counted) {
        t.out->failed = true;
    }
}

} // namespace

ordered_text start_ordered_text(text_writer& out)
{
    ordered_text t;
    t.out = &out;
    t.capacity = out.buffer.size();
    t.used = out.used;
    t.counted = out.used;
    t.given = out.used;
    return t;
}

void flush_ordered(ordered_text& t, std::size_t room)
{
    fail_where_flushed(t);
    t.used = 0;
    if (t.capacity < room) {
        t.capacity = room;
    }
}

void write_ordered(ordered_text& t, std::span<const std::string_view> pieces)
{
    text_writer& out = *t.out;
    // Must be taken before given grows and out.used is cleared.
    const std::uint64_t start = t.given - out.used; // where the header, if held, begins
    for (std::string_view piece : pieces) {
        t.given += piece.size();
    }
    if (t.write_failed || out.failed) {
        out.used = 0;
        return;
    }
    std::size_t arrived = 0;
    if (out.used > 0) {
        const std::string_view header(out.buffer.data(), out.used);
        out.used = 0;
        arrived = write_pieces(out.file, std::span<const std::string_view>(&header, 1));
        if (arrived < header.size()) {
            t.write_failed = true;
            t.failed_at = start + arrived;
            return;
        }
    }
    const std::uint64_t text_start = start + arrived;
    const std::size_t wrote = write_pieces(out.file, pieces);
    // After a 50-byte header, 30 of 100 text bytes written gives 80 < 150, so failed_at is 80.
    if (text_start + wrote < t.given) {
        t.write_failed = true;
        t.failed_at = text_start + wrote;
    }
}

void finish_ordered(ordered_text& t)
{
    text_writer& out = *t.out;
    // Still held only if write_ordered never ran; no pieces sends the header alone.
    if (out.used > 0) {
        write_ordered(t, {});
    }
    fail_where_flushed(t);
    std::fflush(out.file);
}

} // namespace rastex
