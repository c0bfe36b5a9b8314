/*
 * Hashes index tuples for the coefficient maps by mixing their words into a four-word keyed state.
 * The key is drawn at the first hash and then stays fixed, as lookups need; it differs between
 * processes, so nothing may depend on a map's iteration order.
 */
#include "lie_algebra/coefficient_map.hpp"

#include <random>

namespace zolva::detail {

namespace {

struct SipKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

const SipKey& process_key() {
    static const SipKey key = [] {
        std::random_device source;
        auto draw = [&source] {
            // std::random_device yields 32 bits a call, so two draws fill one word.
            return (static_cast<std::uint64_t>(source()) << 32) ^ source();
        };
        return SipKey{draw(), draw()};
    }();
    return key;
}

// b must lie in 1 to 63, as a shift by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2,
                      std::uint64_t& v3) noexcept {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

}  // namespace

std::uint64_t keyed_hash(const std::uint64_t* words, std::size_t count) noexcept {
    const SipKey& key = process_key();
    std::uint64_t v0 = key.k0 ^ 0x736f6d6570736575ULL;
    std::uint64_t v1 = key.k1 ^ 0x646f72616e646f6dULL;
    std::uint64_t v2 = key.k0 ^ 0x6c7967656e657261ULL;
    std::uint64_t v3 = key.k1 ^ 0x7465646279746573ULL;
    for (std::size_t i = 0; i < count; ++i) {
        v3 ^= words[i];
        sip_round(v0, v1, v2, v3);
        v0 ^= words[i];
    }
    // The length in bytes goes into the top byte: 16 for a pair, 24 for a triple.
    const std::uint64_t last = static_cast<std::uint64_t>(count * 8) << 56;
    v3 ^= last;
    sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace zolva::detail
