// The cells of a chunk in 128-bit lanes, written once for every target:
// included by block_cells.cpp inside each target's namespace (and target
// region, where it needs one),
// after that target's byte_lanes (its primitives) and the chunk's types.
// A cell of up to 16 bytes takes a lane, byte_lanes::lanes cells at a
// time; the target's one_cell takes the others.

// Cells k to k + lanes - 1, each of up to 16 bytes in its own lane:
// reversed to start at byte 0 with its units digit, so that each digit
// stands at its place, byte i at 10^i. The digits above the point move
// down one place, over it; multiply-adds then combine the digits of
// every lane at once, and the cells are one store. False, with nothing
// written, where any of them is longer or not plain: the one at a time
// route takes those.
inline bool lane_cells(const char* at, const cell_bounds& b, std::size_t k, grid_cell* out)
{
    using S = byte_lanes;
    static_assert(sizeof(grid_cell) == 16 && offsetof(grid_cell, scale) == 8 && offsetof(grid_cell, form) == 12 &&
                  offsetof(grid_cell, negative) == 13);
    static_assert(kept_digits_end > 9'999'999'999'999'999, "16 digits are kept");
    std::size_t length[S::lanes];
    bool short_cells = true;
    for (int i = 0; i < S::lanes; ++i) {
        length[i] = static_cast<std::size_t>(b.end[k + i] - b.start[k + i]);
        short_cells &= length[i] <= 16;
    }
    if (!short_cells) {
        return false;
    }
    // The shuffle that reverses a cell's own bytes clears the others, by
    // an index with its sign bit set; its last byte, where a minus may
    // stand, comes from index 0.
    const S::bytes reverse = S::load_rows(reversal_of.index, length);
    const S::bytes v = S::shuffle(S::load(at, b.start + k), reverse);
    const S::mask in_cell = S::sign_clear(reverse);
    const S::bytes values = S::sub8(v, S::splat8('0'));
    const S::mask digits = S::mask_and(S::at_most_u8(values, S::splat8(9)), in_cell);
    const S::mask point = S::mask_and(S::eq8(v, S::splat8('.')), in_cell);
    const S::mask minus = S::mask_and(S::eq8(v, S::splat8('-')), S::eq8(reverse, S::zero()));
    if (!S::none(S::mask_and_not(in_cell, S::mask_or(S::mask_or(digits, point), minus)))) {
        return false;
    }
    // Per cell, in the low word of its lane: 16 plus its place for each
    // point, so that a sum below 32 means at most one point, whose place
    // is the count of the digits after it; and its count of digits, plus
    // 32 for a minus.
    alignas(16) static constexpr std::uint8_t places[16] = {16, 17, 18, 19, 20, 21, 22, 23,
                                                            24, 25, 26, 27, 28, 29, 30, 31};
    const S::bytes place = S::lane_bytes(places);
    S::bytes points = S::sum_bytes(S::select(point, place));
    points = S::add64(points, S::shift_lanes_down<8>(points));
    S::bytes tally = S::sum_bytes(S::or_bytes(S::select(digits, S::splat8(1)), S::select(minus, S::splat8(32))));
    tally = S::add64(tally, S::shift_lanes_down<8>(tally));
    if ((S::word_bits(S::word_above(points, S::splat64(31))) |
         S::word_bits(S::word_eq(S::and_bytes(tally, S::splat64(31)), S::zero()))) != 0) {
        return false;
    }
    // The point's 16 plus place in every byte of its lane (32 where there
    // is none), and the digits at and above it one place down.
    const S::bytes point_at =
        S::shuffle(S::word_blend(S::word_eq(points, S::zero()), S::splat64(32), points), S::zero());
    const S::bytes digit_values = S::select(digits, values);
    const S::bytes packed =
        S::blend(S::at_most_u8(point_at, place), S::shift_lanes_down<1>(digit_values), digit_values);
    const S::bytes pairs = S::madd_bytes(packed, S::splat64(0x0A010A010A010A01));                 // 1, 10
    const S::bytes fours = S::madd_halves(pairs, S::splat64(0x0064000100640001));                 // 1, 100
    const S::bytes eights = S::madd_halves(S::pack_words(fours), S::splat64(0x2710000127100001)); // 1, 10^4
    const S::bytes value =
        S::add64(S::mul_u32(S::shr64<32>(eights), S::splat64(100000000)), S::and_bytes(eights, S::splat64(0xFFFFFFFF)));
    // The second word of each cell: the scale (minus the digits after the
    // point), the form and the sign.
    const S::bytes fraction = S::and_bytes(points, S::splat64(15));
    const S::bytes negative = S::shl64<40>(S::shr64<5>(tally));
    const S::bytes rest = S::or_bytes(S::or_bytes(S::and_bytes(S::sub64(S::zero(), fraction), S::splat64(0xFFFFFFFF)),
                                                  S::splat64(static_cast<std::uint64_t>(cell_form::decimal) << 32)),
                                      negative);
    // A value of 0 is the double zero of its sign, not a kept decimal.
    const S::word_mask zero = S::word_eq(value, S::zero());
    const S::bytes first_words = S::word_blend(zero, S::shl64<23>(negative), value);
    const S::bytes second_words = S::word_blend(zero, S::zero(), rest);
    S::store(out, S::low_words(first_words, second_words));
    return true;
}

// Bit i is set when p[i] is white space (text_chars.h), i < 64: the mask
// of a block for a target that has no quicker way of its own.
inline std::uint64_t white_space_mask_lanes(const char* p)
{
    using S = byte_lanes;
    static constexpr std::uint8_t offsets[4] = {0, 16, 32, 48};
    std::uint64_t bits = 0;
    for (int at = 0; at < cell_block; at += 16 * S::lanes) {
        const S::bytes v = S::load(p + at, offsets);
        // Tab to carriage return are 9 to 13: at most 4 after taking 9
        // away, as unsigned bytes.
        const S::mask control = S::at_most_u8(S::sub8(v, S::splat8('\t')), S::splat8('\r' - '\t'));
        bits |= S::mask_bits(S::mask_or(control, S::eq8(v, S::splat8(' ')))) << at;
    }
    return bits;
}

// The cells k to `cells` of a chunk, up to the first that is not plain:
// a lane each where a group of cells of up to 16 bytes takes the lanes,
// else one at a time by One. Converts for read_blocks.
template <bool (*One)(const char*, std::size_t, grid_cell&)>
struct lane_cell_reader {
    static std::size_t convert(const char* at, const cell_bounds& b, std::size_t k, std::size_t cells, grid_cell* row)
    {
        constexpr std::size_t n = byte_lanes::lanes;
        for (;;) {
            // A chunk whose next cell is longer, as in grids of 17-digit
            // cells, goes one cell at a time.
            const bool short_cells = k < cells && b.end[k] - b.start[k] <= 16;
            while (short_cells && k + n <= cells && lane_cells(at, b, k, row + k)) {
                k += n;
            }
            // A group that the lanes leave, or the last cells, one at a time.
            const std::size_t group_end = short_cells && k + n < cells ? k + n : cells;
            for (; k < group_end; ++k) {
                if (!One(at + b.start[k], static_cast<std::size_t>(b.end[k] - b.start[k]), row[k])) {
                    return k;
                }
            }
            if (k == cells) {
                return k;
            }
        }
    }
};
