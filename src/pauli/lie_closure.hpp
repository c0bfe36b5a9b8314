// The dynamical Lie algebra of a set of words: the smallest set of words closed under
// commutators that holds the generators, found on the bits alone.
#pragma once

#include <cstddef>
#include <optional>

#include "parallel/cancellation.hpp"
#include "pauli/word_keys.hpp"
#include "pauli/word_table.hpp"

namespace zolva::pauli {

struct ClosureOptions {
    /// InvalidInput naming max_dim once the closure holds more words.
    std::optional<std::size_t> max_dim;
    /// Called every few thousand words on the calling thread.
    CancellationCheck check_cancelled;
};

/// The closure in the order of tensors.pauli_words (for qudits: ascending index of
/// expand, lexicographic over (a_0, b_0, a_1, b_1, ...)); the identity and repeats in
/// `generators` are ignored. [P, Q] is 0 or ±2i·PQ, so the span of the words reached from
/// the generators by products with anticommuting generators is the algebra they generate.
/// Words on qubits (levels 2).
KeyedWords lie_closure(const WordTable& generators, const ClosureOptions& options);

/// The closure of words on qudits of d >= 3 levels, in ascending index of expand:
/// lexicographic over (a_0, b_0, a_1, b_1, ...). [W, G] is 0 or a non-zero multiple of the
/// product word, as for qubits.
WordTable qudit_lie_closure(const WordTable& generators, const ClosureOptions& options);

}  // namespace zolva::pauli
