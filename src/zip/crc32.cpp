#include "zip/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORUN_CRC_FOLD 1
#endif

namespace zip::detail {
namespace {

// zlib's own, in pieces its uInt length can take.
std::uint32_t tableCrc(std::uint32_t crc, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX & ~std::size_t{15}));
        crc = static_cast<std::uint32_t>(crc32(crc, data, piece));
        data += piece;
        n -= piece;
    }
    return crc;
}

#ifdef VORUN_CRC_FOLD

#define VORUN_PCLMUL __attribute__((target("pclmul,sse4.1")))

VORUN_PCLMUL inline __m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// a times k: the low half by k's low half, the high half by k's high half; both moved on by the
// fold distance that k stands for, and added to the block there.
VORUN_PCLMUL inline __m128i foldInto(__m128i a, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), next);
}

// Folding by carry-less multiplication (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", Intel 2009), for the bit-reflected polynomial
// 0xEDB88320. The constants are x^k mod P for the fold distances (4 x 128 bits, 128 bits, 64 and
// 32 bits), and P with its Barrett quotient, all bit-reflected.
// state: the running (inverted) CRC; n: at least 64 and a multiple of 16.
VORUN_PCLMUL std::uint32_t fold(std::uint32_t state, const unsigned char* p, std::size_t n) {
    alignas(16) static const std::uint64_t k1k2[2] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const std::uint64_t k3k4[2] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const std::uint64_t k5k0[2] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const std::uint64_t poly[2] = {0x01db710641, 0x01f7011641};

    __m128i a1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i a2 = load(p + 16), a3 = load(p + 32), a4 = load(p + 48);
    p += 64;
    n -= 64;

    // Four lanes side by side, 64 bytes a step.
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    for (; n >= 64; p += 64, n -= 64) {
        a1 = foldInto(a1, k, load(p));
        a2 = foldInto(a2, k, load(p + 16));
        a3 = foldInto(a3, k, load(p + 32));
        a4 = foldInto(a4, k, load(p + 48));
    }

    // The four lanes into one, then the remaining 16-byte blocks.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    __m128i a = foldInto(a1, k, a2);
    a = foldInto(a, k, a3);
    a = foldInto(a, k, a4);
    for (; n >= 16; p += 16, n -= 16) a = foldInto(a, k, load(p));

    // 128 bits to 64, then 64 to 32 bits.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    a = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(a, low32), k, 0x00), _mm_srli_si128(a, 4));

    // Barrett reduction to the 32-bit remainder.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(a, t), 1));
}

bool canFold() {
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return yes;
}

#endif

} // namespace

std::uint32_t crc32Update(std::uint32_t crc, const unsigned char* data, std::size_t n) {
#ifdef VORUN_CRC_FOLD
    if (n >= 64 && canFold()) {
        const std::size_t folded = n & ~std::size_t{15};
        crc = ~fold(~crc, data, folded);
        data += folded;
        n -= folded;
    }
#endif
    return tableCrc(crc, data, n);
}

} // namespace zip::detail
