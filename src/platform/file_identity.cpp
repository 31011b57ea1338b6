/*
 * Identities are compared by the strongest evidence both sides share: volume and ID when both IDs
 * are usable, the final path when neither is.
 */
#include "platform/file_identity.h"

#include <algorithm>

namespace rastex {

bool usable_file_id(const std::array<std::uint8_t, 16>& id)
{
    const bool zero = std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0; });
    const bool ones = std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0xFF; });
    return !zero && !ones;
}

bool same_identity(const file_identity& a, const file_identity& b)
{
    const bool a_id = usable_file_id(a.id);
    const bool b_id = usable_file_id(b.id);
    if (a_id && b_id) {
        return a.volume == b.volume && a.id == b.id;
    }
    if (a_id || b_id) {
        return false; // one file system tells IDs, the other does not: two volumes
    }
    // Unknown paths are empty on both sides and would compare equal, so an empty path never counts
    // as a match.
    return !a.final_path.empty() && a.final_path == b.final_path;
}

} // namespace rastex
