#include "pauli/structure_constants.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "base/allocation.hpp"
#include "parallel/row_parallel.hpp"
#include "pauli/word_index.hpp"
#include "pauli/word_products.hpp"
#include "pauli/word_rules.hpp"

namespace zolva::pauli {

void require_distinct(const WordTable& words) {
    WordIndex index(words, words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t first = index.insert(i);
        if (first != i) {
            throw tensors::InvalidInput("words must be distinct; words[" + std::to_string(i) +
                                        "] repeats words[" + std::to_string(first) + "]");
        }
    }
}

namespace {

/// One non-zero of a row: column j, word k (identity_part: the identity, outside the
/// set), the phase of P_i P_j = i^phase P_k (τ^phase for qudits) and that of P_j P_i,
/// `swap` less.
struct Entry {
    std::uint32_t j;
    std::uint32_t k;
    std::uint16_t phase;
    std::uint16_t swap;
};

constexpr std::uint32_t identity_part = UINT32_MAX;

/// The non-zeros of rows [start, stop) of the commutators (anticommutator false) or the
/// anticommutators, each row's in ascending j.
template <class Rules>
class PairRows {
public:
    PairRows(const WordTable& words, const Rules& rules, const ConstantsOptions& options,
             bool anticommutator)
        : words_(words), rules_(rules), options_(options), anticommutator_(anticommutator),
          index_(words, words.size()), rows_(options.row_stop - options.row_start) {
        if (words.levels() != 2) tau_ = tau_powers(words.levels());
        for (std::size_t i = 0; i < words.size(); ++i) index_.insert(i);
        detail::for_each_row(options.row_start, options.row_stop, threads(), options.check_cancelled,
                             [this] { return [this](std::size_t i) { fill(i); }; });
    }

    const std::vector<Entry>& row(std::size_t i) const { return rows_[i - options_.row_start]; }

    /// The value of an entry of row i as zolva.tensors gives it.
    Complex value(const Entry& e, std::size_t i) const {
        if constexpr (std::is_same_v<Rules, QubitRules>) {
            return qubit_value(e, i);
        } else {
            // τ^k ∓ τ^(k − swap): each unordered pair's two values are exact negations
            // (or equal, for anticommutators), as the same two roots are subtracted.
            const std::size_t order = tau_.size();
            const Complex first = tau_[e.phase];
            const Complex second = tau_[(e.phase + order - e.swap) % order];
            return anticommutator_ ? first + second : first - second;
        }
    }

    /// Threads for the rows: a row is cheap, so only rows of many pairs are spread.
    unsigned threads() const {
        if (options_.threads != 0) return options_.threads;
        return words_.size() < 256 ? 1 : detail::available_threads();
    }

private:
    void fill(std::size_t i) {
        const std::size_t m = words_.size();
        std::vector<Entry>& out = rows_[i - options_.row_start];
        std::vector<std::uint64_t> product(words_.row_length());
        const WordView a = words_.view(i);
        // P Q = i^k R and Q P = i^(k − swap) R: [P, Q] vanishes when swap = 0, {P, Q}
        // when swap is half a turn (qubits: [P, Q] = 2PQ when they anticommute,
        // {P, Q} = 2PQ when they commute).
        const unsigned vanishing = anticommutator_ ? rules_.order() / 2 : 0;
        for (std::size_t j = 0; j < m; ++j) {
            const WordView b = words_.view(j);
            unsigned swap = 0;
            if constexpr (std::is_same_v<Rules, QubitRules>) {
                // The parity alone: the swap phase is not needed for ±2i and ±2.
                if (Rules::commutes(a, b) != anticommutator_) continue;
            } else {
                swap = rules_.swap_phase(a, b);
                if (swap == vanishing) continue;
            }
            const unsigned k = rules_.product(a, b, product.data());
            const std::size_t found = index_.find(product.data());
            std::uint32_t target = static_cast<std::uint32_t>(found);
            if (found == WordIndex::npos) {
                // Only a word's inverse (itself, for qubits) gives the identity.
                if (anticommutator_ && is_identity(product)) {
                    target = identity_part;
                } else if (options_.check_closure) {
                    fail(i, j, product);
                } else {
                    continue;
                }
            }
            out.push_back({static_cast<std::uint32_t>(j), target, static_cast<std::uint16_t>(k),
                           static_cast<std::uint16_t>(swap)});
        }
    }

    static bool is_identity(const std::vector<std::uint64_t>& bits) {
        return std::all_of(bits.begin(), bits.end(), [](std::uint64_t b) { return b == 0; });
    }

    /// Qubits: i^k = ±i for a commutator, ±1 for an anticommutator. Each unordered pair
    /// is computed once, in its lower row, with a +0 real part (imaginary for
    /// anticommutators); the commutator of the turned pair (j, i) is that value negated,
    /// so its real part is −0.
    Complex qubit_value(const Entry& e, std::size_t i) const {
        const double two = e.phase >= 2 ? -2.0 : 2.0;
        if (anticommutator_) return {two, 0.0};
        return {e.j < i ? -0.0 : 0.0, two};
    }

    [[noreturn]] void fail(std::size_t i, std::size_t j, const std::vector<std::uint64_t>& bits) {
        WordTable outside(0, words_.qubits(), words_.levels());
        outside.push_back(bits.data());
        std::string what = words_.qubits() <= 64 ? " (" + label(outside, 0) + ")" : "";
        throw tensors::InvalidInput(
            std::string(anticommutator_ ? "the anticommutator" : "the commutator") +
            " of words (" + std::to_string(i) + ", " + std::to_string(j) +
            ") is a multiple of a word outside the set" + what +
            "; pass check_closure=False to leave that component out");
    }

    const WordTable& words_;
    const Rules& rules_;
    const ConstantsOptions& options_;
    bool anticommutator_;
    WordIndex index_;
    std::vector<std::vector<Entry>> rows_;
    std::vector<Complex> tau_;  ///< τ^k for qudits; empty for qubits
};

/// The rows' entries in the sparse form (rank 3: (i, j, k); rank 2: (i, j), the identity
/// part) or the dense one, rows written in parallel, each where a whole call puts it.
template <class Rows>
tensors::CoefficientTensor write(const Rows& rows, const ConstantsOptions& options,
                                 std::size_t m, bool identity_part_only,
                                 unsigned threads) {
    tensors::CoefficientTensor out;
    const auto wanted = [&](const Entry& e) { return (e.k == identity_part) == identity_part_only; };
    const std::size_t rank = identity_part_only ? 2 : 3;
    const std::size_t start = options.row_start;
    const std::size_t row_count = options.row_stop - start;
    if (!options.sparse) {
        const std::size_t size = identity_part_only ? checked_mul(row_count, m)
                                                    : checked_mul(checked_mul(row_count, m), m);
        ensure_result_fits(size, sizeof(Complex));
        out.dense = tensors::ResultBuffer<Complex>::zeroed(size);
        Complex* dense = out.dense.data();
        detail::for_each_row(start, options.row_stop, threads, nullptr, [&] {
            return [&, dense](std::size_t i) {
                const std::size_t base = (i - start) * m;
                for (const Entry& e : rows.row(i)) {
                    if (!wanted(e)) continue;
                    const std::size_t at = identity_part_only ? base + e.j : (base + e.j) * m + e.k;
                    dense[at] = rows.value(e, i);
                }
            };
        });
        return out;
    }
    // Where each row's entries begin.
    std::vector<std::size_t> first(row_count + 1, 0);
    for (std::size_t r = 0; r < row_count; ++r) {
        const auto& entries = rows.row(start + r);
        first[r + 1] = first[r] +
                       static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), wanted));
    }
    const std::size_t nnz = first[row_count];
    ensure_result_fits(nnz, rank * sizeof(std::int64_t) + sizeof(Complex));
    out.index = tensors::ResultBuffer<std::int64_t>::uninitialized(nnz * rank);
    out.values = tensors::ResultBuffer<Complex>::uninitialized(nnz);
    std::int64_t* index = out.index.data();
    Complex* values = out.values.data();
    detail::for_each_row(start, options.row_stop, threads, nullptr, [&] {
        return [&, index, values](std::size_t i) {
            std::size_t p = first[i - start];
            for (const Entry& e : rows.row(i)) {
                if (!wanted(e)) continue;
                std::int64_t* at = index + p * rank;
                at[0] = static_cast<std::int64_t>(i);
                at[1] = static_cast<std::int64_t>(e.j);
                if (!identity_part_only) at[2] = static_cast<std::int64_t>(e.k);
                values[p++] = rows.value(e, i);
            }
        };
    });
    return out;
}

ConstantsOptions clamped(const WordTable& words, ConstantsOptions options) {
    options.row_stop = std::min(options.row_stop, words.size());
    options.row_start = std::min(options.row_start, options.row_stop);
    return options;
}

}  // namespace

tensors::CoefficientTensor structure_constants(const WordTable& words,
                                               const ConstantsOptions& given) {
    require_distinct(words);
    const ConstantsOptions options = clamped(words, given);
    return with_rules(words, [&](const auto& rules) {
        const PairRows rows(words, rules, options, false);
        return write(rows, options, words.size(), false, rows.threads());
    });
}

tensors::AnticommutatorTensors anticommutator_constants(const WordTable& words,
                                                        const ConstantsOptions& given) {
    require_distinct(words);
    const ConstantsOptions options = clamped(words, given);
    return with_rules(words, [&](const auto& rules) {
        const PairRows rows(words, rules, options, true);
        tensors::AnticommutatorTensors out;
        out.a = write(rows, options, words.size(), false, rows.threads());
        out.t = write(rows, options, words.size(), true, rows.threads());
        return out;
    });
}

}  // namespace zolva::pauli
