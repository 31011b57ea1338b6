// Each target's byte lanes, the primitives that the generic lane stages
// are written over, against the same steps byte by byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "simd/targets_built.h"
#include "targets/routes.h"

#ifdef RASTEX_X86_ROUTES
#include <immintrin.h>

#include "simd/target_region.h"

RASTEX_TARGET_REGION("avx2")
namespace avx2 {
#include "simd/byte_lanes_avx2.h"

#include "byte_lanes_checks.h"
} // namespace avx2
RASTEX_TARGET_REGION_END

RASTEX_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")
namespace avx512 {
#include "simd/byte_lanes_avx512.h"

#include "byte_lanes_checks.h"
} // namespace avx512
RASTEX_TARGET_REGION_END
#endif

#ifdef RASTEX_NEON_ROUTES
#include <arm_neon.h>

namespace neon {
#include "simd/byte_lanes_neon.h"

#include "byte_lanes_checks.h"
} // namespace neon
#endif

namespace {

TEST(byte_lanes, every_primitive_of_every_target_as_byte_by_byte)
{
#if defined(RASTEX_X86_ROUTES)
    if (!rastex::route_runs(rastex::avx2_route)) {
        GTEST_SKIP() << "this processor runs no vector target of this build";
    }
    EXPECT_EQ(avx2::check_byte_lanes(2000, 1), "") << "avx2";
    if (rastex::route_runs(rastex::avx512_route)) {
        EXPECT_EQ(avx512::check_byte_lanes(2000, 1), "") << "avx512";
    }
#elif defined(RASTEX_NEON_ROUTES)
    EXPECT_EQ(neon::check_byte_lanes(2000, 1), "") << "neon";
#else
    GTEST_SKIP() << "no vector targets in this build";
#endif
}

} // namespace
