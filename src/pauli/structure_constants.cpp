#include "pauli/structure_constants.hpp"

#include <algorithm>
#include <string>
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

/// One non-zero of a row: column j, word k (npos: the identity, outside the set) and
/// the value's sign.
struct Entry {
    std::uint32_t j;
    std::uint32_t k;
    bool negative;
};

constexpr std::uint32_t identity_part = UINT32_MAX;

/// The non-zeros of rows [start, stop) of the commutators (anticommutator false) or the
/// anticommutators, each row's in ascending j.
class PairRows {
public:
    PairRows(const WordTable& words, const ConstantsOptions& options, bool anticommutator)
        : words_(words), options_(options), anticommutator_(anticommutator),
          index_(words, words.size()), rows_(options.row_stop - options.row_start) {
        for (std::size_t i = 0; i < words.size(); ++i) index_.insert(i);
        detail::for_each_row(options.row_start, options.row_stop, threads(), options.check_cancelled,
                             [this] { return [this](std::size_t i) { fill(i); }; });
    }

    const std::vector<Entry>& row(std::size_t i) const { return rows_[i - options_.row_start]; }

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
        for (std::size_t j = 0; j < m; ++j) {
            const WordView b = words_.view(j);
            // [P, Q] = 2PQ when they anticommute, {P, Q} = 2PQ when they commute, else 0.
            if (QubitRules::commutes(a, b) != anticommutator_) continue;
            const unsigned k = QubitRules::product(a, b, product.data());
            const std::size_t found = index_.find(product.data());
            std::uint32_t target = static_cast<std::uint32_t>(found);
            if (found == WordIndex::npos) {
                if (anticommutator_ && i == j) {
                    target = identity_part;
                } else if (options_.check_closure) {
                    fail(i, j, product);
                } else {
                    continue;
                }
            }
            // i^k = ±i for a commutator, ±1 for an anticommutator.
            out.push_back({static_cast<std::uint32_t>(j), target, k >= 2});
        }
    }

    [[noreturn]] void fail(std::size_t i, std::size_t j, const std::vector<std::uint64_t>& bits) {
        WordTable outside(0, words_.qubits());
        outside.push_back(bits.data());
        std::string what = words_.qubits() <= 64 ? " (" + label(outside, 0) + ")" : "";
        throw tensors::InvalidInput(
            std::string(anticommutator_ ? "the anticommutator" : "the commutator") +
            " of words (" + std::to_string(i) + ", " + std::to_string(j) +
            ") is a multiple of a word outside the set" + what +
            "; pass check_closure=False to leave that component out");
    }

    const WordTable& words_;
    const ConstantsOptions& options_;
    bool anticommutator_;
    WordIndex index_;
    std::vector<std::vector<Entry>> rows_;
};

/// The value of an entry as zolva.tensors gives it: each unordered pair is computed
/// once, in its lower row, with a +0 real part (imaginary for anticommutators); the
/// commutator of the turned pair (j, i) is that value negated, so its real part is −0.
Complex value(const Entry& e, std::size_t i, bool anticommutator) {
    const double two = e.negative ? -2.0 : 2.0;
    if (anticommutator) return {two, 0.0};
    return {e.j < i ? -0.0 : 0.0, two};
}

/// The rows' entries in the sparse form (rank 3: (i, j, k); rank 2: (i, j), the identity
/// part) or the dense one, rows written in parallel, each where a whole call puts it.
tensors::CoefficientTensor write(const PairRows& rows, const ConstantsOptions& options,
                                 std::size_t m, bool anticommutator, bool identity_part_only,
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
                    dense[at] = value(e, i, anticommutator);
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
                values[p++] = value(e, i, anticommutator);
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
    const PairRows rows(words, options, false);
    return write(rows, options, words.size(), false, false, rows.threads());
}

tensors::AnticommutatorTensors anticommutator_constants(const WordTable& words,
                                                        const ConstantsOptions& given) {
    require_distinct(words);
    const ConstantsOptions options = clamped(words, given);
    const PairRows rows(words, options, true);
    tensors::AnticommutatorTensors out;
    out.a = write(rows, options, words.size(), true, false, rows.threads());
    out.t = write(rows, options, words.size(), true, true, rows.threads());
    return out;
}

}  // namespace zolva::pauli
