// Structure and anticommutator constants of a set of distinct words, exact: each pair's
// product is one word with a phase, so each (i, j) has at most one non-zero k.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel/cancellation.hpp"
#include "pauli/word_table.hpp"
#include "tensors/structure_tensors.hpp"

namespace zolva::pauli {

struct ConstantsOptions {
    bool sparse = true;
    bool check_closure = true;
    /// Only i in [row_start, row_stop) is computed (row_stop <= size, checked by the caller).
    std::size_t row_start = 0;
    std::size_t row_stop = SIZE_MAX;
    /// Called between rows on the calling thread only.
    CancellationCheck check_cancelled;
    /// 0: every CPU this process may run on; results do not depend on it.
    unsigned threads = 0;
};

/// InvalidInput naming the first word that repeats an earlier one.
void require_distinct(const WordTable& words);

/// C with [P_i, P_j] = sum_k C[i, j, k] P_k, in the forms of tensors::structure_constants.
tensors::CoefficientTensor structure_constants(const WordTable& words,
                                               const ConstantsOptions& options);

/// (A, t) with {P_i, P_j} = t[i, j] I + sum_k A[i, j, k] P_k, as
/// tensors::anticommutator_constants gives them.
tensors::AnticommutatorTensors anticommutator_constants(const WordTable& words,
                                                        const ConstantsOptions& options);

}  // namespace zolva::pauli
