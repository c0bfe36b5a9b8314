// Bases of monomial matrices (one non-zero in every row and every column) whose
// permutations never agree on a row, such as the clock-and-shift and Pauli-word bases. The
// product of two such matrices is monomial and formed in O(d); when its permutation is one
// of the basis's, only the generators of that permutation share its positions, and when
// it is a multiple of one of them, a few probe entries name that generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "lie_algebra/generator_scan.hpp"
#include "linalg/complex.hpp"
#include "linalg/matrix.hpp"

namespace zolva::detail {

/// The generators that share one permutation.
struct MonomialGroup {
    std::vector<std::uint32_t> probes;  ///< rows whose ratios to row 0 tell the members apart
    /// Keyed hash of a member's quantised probe ratios → the member.
    std::unordered_map<std::uint64_t, std::uint32_t> by_signature;
};

struct MonomialBasis {
    std::size_t d = 0;
    std::vector<std::uint32_t> columns;  ///< n·d: the column of row r's non-zero in B_k
    std::vector<Complex> values;         ///< n·d: its value
    std::vector<double> norm2;           ///< ‖B_k‖²
    /// The group whose permutation sends row 0 to column c, or -1: unique, since no two
    /// permutations of the basis agree on a row.
    std::vector<std::int64_t> group_by_first_column;
    std::vector<std::uint32_t> group_of;  ///< generator → group
    std::vector<std::uint32_t> representative;  ///< group → one of its generators
    std::vector<MonomialGroup> groups;
};

/// The monomial form when every matrix of the (uniform, square) basis is monomial and
/// matrices of different permutations share no position; else nothing. The generators are
/// read on up to `threads` threads.
/// scans[k] is generator k's (d x d) scan; one that kept its non-zeros is not read, and its
/// matrix may be left empty.
std::optional<MonomialBasis> try_monomial(const MatrixBasis& basis, std::size_t d,
                                          std::span<const GeneratorScan> scans,
                                          unsigned threads = 1);

/// What the permutations of two groups g, h make together: B_g·B_h and B_h·B_g share one
/// permutation (else t holds two monomials and the general path takes the pair), whether
/// that is the identity, and the group with that permutation, or -1.
struct GroupProduct {
    bool commuting = false;
    bool identity = false;
    std::int64_t group = -1;
};

/// Working space of expand_monomial_pair, one per thread. The group products of one left
/// group are kept while pairs with that left group follow one another (a row of pairs).
struct MonomialScratch {
    std::vector<Complex> target, residual;
    std::uint32_t left_group = UINT32_MAX;
    std::vector<GroupProduct> products;   ///< by right group, valid where stamp matches
    std::vector<std::uint32_t> stamps;
    std::uint32_t stamp = 0;
};

/// What the fast path found for one pair.
struct MonomialPair {
    bool zero = false;           ///< t is exactly zero: no coefficients
    /// t is no larger than the rounding of its two products: every coefficient is at most
    /// ‖t‖/σ_min, and none is listed (the residual is then all of t).
    bool rounding_only = false;
    std::uint32_t k = 0;         ///< otherwise t ≈ x·B_k
    Complex x{};
    double target_norm = 0.0;
    double residual_norm = 0.0;  ///< ‖t − x·B_k‖
};

/// t = B_i·B_j + sign·B_j·B_i, less `identity_part` on the diagonal where the permutation is
/// the identity. Nothing when t is not, up to rounding, a multiple of one generator of a
/// permutation of the basis: then the general path expands it.
std::optional<MonomialPair> expand_monomial_pair(const MonomialBasis& basis, std::size_t i,
                                                 std::size_t j, double sign,
                                                 const Complex& identity_part,
                                                 MonomialScratch& scratch);

}  // namespace zolva::detail
