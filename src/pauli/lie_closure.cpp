#include "pauli/lie_closure.hpp"

#include <string>
#include <vector>

#include "pauli/word_index.hpp"
#include "pauli/word_rules.hpp"
#include "tensors/stacked_basis.hpp"

namespace zolva::pauli {

namespace {

[[noreturn]] void too_large(std::size_t max_dim) {
    throw tensors::InvalidInput("the closure holds more than max_dim = " +
                                std::to_string(max_dim) + " words");
}

/// Breadth first: each word found is multiplied by every generator it anticommutes
/// with; what is new joins the end of the table. Words up to 64 qubits are two machine
/// words, handled without the general loops.
template <bool one_block>
void grow_closure(WordTable& found, WordIndex& index, const ClosureOptions& options) {
    const std::size_t limit = options.max_dim.value_or(SIZE_MAX);
    const std::size_t blocks = one_block ? 1 : found.blocks();
    const auto view = [blocks](const std::uint64_t* row) {
        return WordView{row, row + blocks, blocks};
    };
    std::vector<std::uint64_t> product(found.row_length());
    // The generators' bits, copied: the table moves as it grows.
    const WordTable generators = permuted(found, [&] {
        std::vector<std::size_t> all(found.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        return all;
    }());
    const std::size_t generator_count = generators.size();
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i % 4096 == 4095 && options.check_cancelled) options.check_cancelled();
        for (std::size_t g = 0; g < generator_count; ++g) {
            const WordView w = view(found.row(i));
            const WordView h = view(generators.row(g));
            if (QubitRules::commutes(w, h)) continue;
            QubitRules::product(w, h, product.data());
            if (index.find(product.data()) != WordIndex::npos) continue;
            if (found.size() >= limit) too_large(limit);
            found.push_back(product.data());
            index.insert(found.size() - 1);
        }
    }
}

}  // namespace

WordTable lie_closure(const WordTable& generators, const ClosureOptions& options) {
    WordTable found(0, generators.qubits());
    WordIndex index(found, generators.size());
    for (std::size_t i = 0; i < generators.size(); ++i) {
        if (generators.is_identity(i)) continue;
        found.push_back(generators.row(i));
        if (index.insert(found.size() - 1) != found.size() - 1) found.pop_back();
    }
    if (options.max_dim && found.size() > *options.max_dim) too_large(*options.max_dim);
    if (found.blocks() == 1) {
        grow_closure<true>(found, index, options);
    } else {
        grow_closure<false>(found, index, options);
    }
    return permuted(found, lexicographic_order(found));
}

}  // namespace zolva::pauli
