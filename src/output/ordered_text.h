// Text made apart from the output writer, written in order as soon as it
// is ready, straight from where it was made, with the failures that the
// writer's own flushes would meet. Writing it through the writer batch by
// batch would flush whenever the buffer lacked room for the next batch;
// here the same points are kept by count alone, and a write that failed
// fails the writer at the first of those points after the byte it failed
// at. So a full disk stops the rows after the same row, the file holds the
// same bytes, and nothing is copied on the way.
//
// Text is handed over ahead of its count: write_ordered sends pieces in
// one call, then count_ordered and flush_ordered walk through them batch
// by batch, as the writer would have filled and flushed its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/text_output.h"

namespace rastex {

struct ordered_text {
    text_writer* out = nullptr;
    std::size_t capacity = 0;  // of the writer's buffer
    std::size_t used = 0;      // bytes the buffer would hold
    std::uint64_t counted = 0; // bytes walked through, the header's included
    std::uint64_t given = 0;   // bytes handed over; never fewer than counted
    bool write_failed = false;
    std::uint64_t failed_at = 0; // the first byte that did not arrive
};

// Starts after what the writer holds already (the header), which goes out
// with the first text.
ordered_text start_ordered_text(text_writer& out);

// Counts text into the buffer the writer would have, as its batches come.
inline void count_ordered(ordered_text& t, std::size_t n)
{
    t.used += n;
    t.counted += n;
}

// Whether a batch of at most `room` bytes would find the buffer short of
// room, and so flush it first.
inline bool flush_due(const ordered_text& t, std::size_t room)
{
    return t.capacity - t.used < room;
}

// That flush, of every byte counted before it: the writer fails if one of
// them did not arrive.
void flush_ordered(ordered_text& t, std::size_t room);

// Hands the pieces that follow to the system in one call (the header
// first, while the writer holds it), unless a write has failed.
void write_ordered(ordered_text& t, std::span<const std::string_view> pieces);

// The end of the text, once all of it is counted: a byte that did not
// arrive fails the writer, as closing it would find.
void finish_ordered(ordered_text& t);

} // namespace rastex
