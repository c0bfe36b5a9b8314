// Coefficient tables keyed by generator-index tuples, hashed with a per-process secret key.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "linalg/complex.hpp"

namespace zolva {

using PairKey = std::array<std::uint64_t, 2>;
using TripleKey = std::array<std::uint64_t, 3>;

namespace detail {

/// SipHash-1-3 of the key words under a random key drawn once per process; tables are
/// filled from caller-supplied dicts, so colliding keys must not be constructible.
std::uint64_t keyed_hash(const std::uint64_t* words, std::size_t count) noexcept;

}  // namespace detail

struct IndexTupleHash {
    template <std::size_t N>
    std::size_t operator()(const std::array<std::uint64_t, N>& key) const noexcept {
        return static_cast<std::size_t>(detail::keyed_hash(key.data(), N));
    }
};

/// (k, c): the commutator of generators i and j is attributed to generator k with factor c.
struct PairValue {
    std::uint64_t k = 0;
    Complex c{};
    bool operator==(const PairValue&) const = default;
};

using PairCoefficientMap = std::unordered_map<PairKey, PairValue, IndexTupleHash>;
using TripleCoefficientMap = std::unordered_map<TripleKey, Complex, IndexTupleHash>;

/// A table as the analyses produce it: each key once, in ascending key order (a map would
/// only be searched, and tables come out far larger than they go in).
using PairCoefficientList = std::vector<std::pair<PairKey, PairValue>>;
using TripleCoefficientList = std::vector<std::pair<TripleKey, Complex>>;

}  // namespace zolva
