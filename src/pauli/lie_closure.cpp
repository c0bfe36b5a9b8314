#include "pauli/lie_closure.hpp"

#include <algorithm>
#include <exception>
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

/// The words seen so far, for words of at most 13 qubits: one bit per possible word
/// (at most 8 MiB), indexed by the word's bits themselves. The bits are kept from call to
/// call on the thread and cleared word by word afterwards: zeroing them whole would cost a
/// small closure more than finding it.
class SeenBits {
public:
    SeenBits(std::size_t qubits, const WordTable& found) : qubits_(qubits), found_(found) {
        const std::size_t words = (std::size_t{1} << (2 * qubits)) / 64 + 1;
        if (kept().size() < words) kept().assign(words, 0);
    }
    ~SeenBits() {
        if (std::uncaught_exceptions() > 0) {
            // A word may have been marked without joining the table.
            std::fill(kept().begin(), kept().end(), 0);
            return;
        }
        for (std::size_t i = 0; i < found_.size(); ++i) kept()[key(found_.row(i)) / 64] = 0;
    }
    SeenBits(const SeenBits&) = delete;
    SeenBits& operator=(const SeenBits&) = delete;
    static bool suits(const WordTable& t) { return t.levels() == 2 && 2 * t.qubits() <= 26; }

    /// Marks the word; whether it was new.
    bool add(const std::uint64_t* word) noexcept {
        const std::uint64_t k = key(word);
        std::uint64_t& block = kept()[k / 64];
        const std::uint64_t bit = std::uint64_t{1} << (k % 64);
        const bool fresh = (block & bit) == 0;
        block |= bit;
        return fresh;
    }

private:
    std::uint64_t key(const std::uint64_t* word) const noexcept {
        return word[0] | (word[1] << qubits_);
    }
    static std::vector<std::uint64_t>& kept() {
        thread_local std::vector<std::uint64_t> bits;
        return bits;
    }

    std::size_t qubits_;
    const WordTable& found_;
};

/// The words seen so far in a hashed index over the table.
class SeenIndex {
public:
    explicit SeenIndex(WordTable& found) : found_(found), index_(found, found.size()) {}

    /// Whether the word is new; a new one must join the table next (joined).
    bool add(const std::uint64_t* word) const noexcept { return index_.find(word) == WordIndex::npos; }
    /// Called once the new word joined the table.
    void joined() { index_.insert(found_.size() - 1); }
    void joined_row(std::size_t i) { index_.insert(i); }

private:
    WordTable& found_;
    WordIndex index_;
};

/// Breadth first: each word found is multiplied by every generator it anticommutes
/// with; what is new joins the end of the table. `Blocks` (0: any) fixes the machine
/// words per mask, so that the rules' loops unroll for up to 128 qubits (16 qudits).
/// On qudits [W, G] is 0 or a non-zero multiple of the product word as well.
template <std::size_t Blocks, class Rules, class Seen>
void grow_closure(WordTable& found, Seen& seen, const Rules& rules, const ClosureOptions& options) {
    const std::size_t limit = options.max_dim.value_or(SIZE_MAX);
    const std::size_t blocks = Blocks != 0 ? Blocks : found.blocks();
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
    std::vector<std::uint64_t> word(found.row_length());
    std::vector<std::size_t> anticommuting(generator_count);
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i % 4096 == 4095 && options.check_cancelled) options.check_cancelled();
        // The generators that anticommute with word i first, without a branch on each:
        // which ones do is as good as random, and mispredicted branches would cost more
        // than the test itself.
        std::copy_n(found.row(i), word.size(), word.begin());
        const WordView w = view(word.data());
        std::size_t count = 0;
        for (std::size_t g = 0; g < generator_count; ++g) {
            anticommuting[count] = g;
            count += !rules.commutes(w, view(generators.row(g)));
        }
        for (std::size_t a = 0; a < count; ++a) {
            rules.product_word(w, view(generators.row(anticommuting[a])), product.data());
            if (!seen.add(product.data())) continue;
            if (found.size() >= limit) too_large(limit);
            found.push_back(product.data());
            if constexpr (requires { seen.joined(); }) seen.joined();
        }
    }
}

/// The generators, without the identity and repeats, in their first order.
WordTable distinct_generators(const WordTable& generators) {
    WordTable found(0, generators.qubits(), generators.levels());
    WordIndex index(found, generators.size());
    for (std::size_t i = 0; i < generators.size(); ++i) {
        if (generators.is_identity(i)) continue;
        found.push_back(generators.row(i));
        if (index.insert(found.size() - 1) != found.size() - 1) found.pop_back();
    }
    return found;
}

template <class Seen, class Rules>
void grow_any(WordTable& found, Seen& seen, const Rules& rules, const ClosureOptions& options) {
    switch (found.blocks()) {
        case 1: grow_closure<1>(found, seen, rules, options); break;
        case 2: grow_closure<2>(found, seen, rules, options); break;
        default: grow_closure<0>(found, seen, rules, options); break;
    }
}

}  // namespace

WordTable lie_closure(const WordTable& generators, const ClosureOptions& options) {
    WordTable found = distinct_generators(generators);
    if (options.max_dim && found.size() > *options.max_dim) too_large(*options.max_dim);
    if (SeenBits::suits(found)) {
        SeenBits seen(found.qubits(), found);
        for (std::size_t i = 0; i < found.size(); ++i) seen.add(found.row(i));
        grow_any(found, seen, QubitRules{}, options);
    } else {
        SeenIndex seen(found);
        for (std::size_t i = 0; i < found.size(); ++i) seen.joined_row(i);
        with_rules(found, [&](const auto& rules) { grow_any(found, seen, rules, options); });
    }
    return permuted(found, lexicographic_order(found));
}

}  // namespace zolva::pauli
