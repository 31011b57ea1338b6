/*
 * Bytes go straight to the file, while the counts in ordered_text stand in for a buffer. A failed
 * write only records the offset of the first byte lost. The writer's own failed flag is set later,
 * when flush_ordered or finish_ordered finds that offset among the bytes given.
 */
#include "output/ordered_text.h"

#include <cstdio>

namespace rastex {

namespace {

// Writes bytes as they stand; false, with the count that arrived, when
// the system refused the rest.
bool write_bytes(std::FILE* file, std::string_view bytes, std::size_t& arrived)
{
    arrived = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    return arrived == bytes.size();
}

void fail_where_flushed(ordered_text& t)
{
    if (t.write_failed && t.failed_at < t.given) {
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

void write_ordered(ordered_text& t, std::string_view text)
{
    text_writer& out = *t.out;
    // Counted even after a failure, because fail_where_flushed compares this total with failed_at.
    t.given += text.size();
    if (t.write_failed || out.failed) {
        out.used = 0;
        return;
    }
    // The header, while the writer still holds it, goes first.
    std::size_t arrived = 0;
    const std::size_t held = out.used;
    out.used = 0;
    if (!write_bytes(out.file, std::string_view(out.buffer.data(), held), arrived)) {
        t.write_failed = true;
        t.failed_at = arrived;
        return;
    }
    if (!write_bytes(out.file, text, arrived)) {
        t.write_failed = true;
        // The total already includes this text: after a 100-byte header, with 30 of 50 bytes
        // arrived, 150 - 50 + 30 = 130.
        t.failed_at = t.given - text.size() + arrived;
    }
}

void finish_ordered(ordered_text& t)
{
    text_writer& out = *t.out;
    // With no text to carry the held header out, an empty one does.
    if (out.used > 0) {
        write_ordered(t, {});
    }
    fail_where_flushed(t);
    std::fflush(out.file);
}

} // namespace rastex
