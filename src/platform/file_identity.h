// What tells two open files apart on Windows, where names cannot: the
// volume and the file's ID (128 bits where the file system has them, the
// 64-bit index otherwise), or, where the file system reports no usable
// ID, the file's final path. Plain data and one rule, the same and
// testable on every system; files_windows.cpp fills it in.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rastex {

struct file_identity {
    std::uint64_t volume = 0;
    std::array<std::uint8_t, 16> id{}; // all zeros or all ones: no usable ID
    std::u16string final_path;         // normalized; empty when unknown
};

// True when the ID has meaning: file systems that have none report zero
// (some shares) or all ones (the invalid ID).
bool usable_file_id(const std::array<std::uint8_t, 16>& id);

// True only when both identities surely name one file: equal volumes and
// usable IDs, or, without usable IDs on either side, equal final paths.
// Two different files are never taken for one.
bool same_identity(const file_identity& a, const file_identity& b);

} // namespace rastex
