// SPDX-License-Identifier: MIT
// Sixteen bytes looked at at once: the vector type that the text reader's line scan and the
// index's column tests compare, and the step from a comparison to the positions it found. The
// compiler's vector extensions are plain code on any target; where SSE2 is at hand, a found
// position is one instruction away.
#pragma once

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

constexpr size_t lane_count = 16;
typedef unsigned char byte_lanes __attribute__((vector_size(16)));
// What a comparison of byte_lanes gives: -1 in each lane where it holds, 0 elsewhere.
typedef signed char lane_mask __attribute__((vector_size(16)));

// The sixteen bytes from at on (which need not be aligned).
inline byte_lanes load_lanes(const void* at) {
    byte_lanes lanes;
    memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

// One bit for each lane of the mask that holds, lane 0 the lowest bit.
inline unsigned lane_bits(lane_mask mask) {
#ifdef __SSE2__
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
#else
    unsigned bits = 0;
    for (size_t i = 0; i < lane_count; ++i) bits |= static_cast<unsigned>(mask[i] != 0) << i;
    return bits;
#endif
}

// The first lane that holds (the lowest bit): bits must not be 0.
inline size_t first_lane(unsigned bits) { return static_cast<size_t>(__builtin_ctz(bits)); }
