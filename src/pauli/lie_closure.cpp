#include "pauli/lie_closure.hpp"

#include <algorithm>
#include <bit>
#include <exception>
#include <string>
#include <vector>

#include "base/allocation.hpp"
#include "pauli/word_index.hpp"
#include "pauli/word_rules.hpp"
#include "tensors/stacked_basis.hpp"

namespace zolva::pauli {

namespace {

[[noreturn]] void too_large(std::size_t max_dim) {
    throw tensors::InvalidInput("the closure holds more than max_dim = " +
                                std::to_string(max_dim) + " words");
}

/// The distinct generators, ready for the search. The search runs on keys (word_keys.hpp),
/// kept as rows of a WordTable: the index finds rows by their bits, whatever they encode.
struct Generators {
    WordTable words;
    WordTable keys;
    /// Machine words of a set of generators, one bit each.
    std::size_t set_length = 0;
    /// Whether each word found keeps the set of generators it anticommutes with: a word
    /// then finds its set with one XOR instead of a test against every generator. Kept
    /// while a set costs no more than a row or 8 machine words.
    bool keep_sets = false;
    /// With keep_sets, per generator the set of those it anticommutes with.
    std::vector<std::uint64_t> anticommuting;
};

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

Generators prepared(WordTable words) {
    Generators g;
    const std::size_t m = words.size();
    g.keys = WordTable(m, words.qubits());
    for (std::size_t i = 0; i < m; ++i) write_key(words.view(i), words.qubits(), g.keys.row(i));
    g.set_length = (m + 63) / 64;
    g.keep_sets = g.set_length <= std::max<std::size_t>(g.keys.row_length(), 8);
    if (g.keep_sets) {
        g.anticommuting.assign(checked_mul(m, g.set_length), 0);
        for (std::size_t a = 0; a < m; ++a) {
            for (std::size_t b = 0; b < m; ++b) {
                const bool anti = !QubitRules::commutes(words.view(a), words.view(b));
                g.anticommuting[a * g.set_length + b / 64] |= std::uint64_t{anti} << (b % 64);
            }
        }
    }
    g.words = std::move(words);
    return g;
}

/// The set of generators that anticommute with the word of `key`, tested one by one;
/// `bits` is room for a row.
void anticommuting_set(const Generators& gens, const std::uint64_t* key, std::uint64_t* bits,
                       std::uint64_t* set) {
    const std::size_t blocks = gens.words.blocks();
    write_word(key, gens.words.qubits(), blocks, bits);
    const WordView w{bits, bits + blocks, blocks};
    std::fill(set, set + gens.set_length, 0);
    for (std::size_t g = 0; g < gens.words.size(); ++g) {
        set[g / 64] |= std::uint64_t{!QubitRules::commutes(w, gens.words.view(g))} << (g % 64);
    }
}

/// The words seen so far, for words of at most 13 qubits: one bit per possible word
/// (at most 8 MiB), indexed by the digits of its key, so that the bits lie in the order of
/// the words. The bits are kept from call to call on the thread and cleared word by word
/// afterwards: zeroing them whole would cost a small closure more than finding it.
class SeenBits {
public:
    explicit SeenBits(const WordTable& found)
        : shift_(64 - 2 * found.qubits()),
          blocks_((std::size_t{1} << (2 * found.qubits())) / 64 + 1),
          found_(found),
          exceptions_(std::uncaught_exceptions()) {
        std::vector<std::uint64_t>& kept = kept_bits();
        if (kept.size() < blocks_) kept.assign(blocks_, 0);
        bits_ = kept.data();
    }
    ~SeenBits() {
        if (std::uncaught_exceptions() > exceptions_) {
            // A word may have been marked without joining the table.
            std::fill(bits_, bits_ + blocks_, 0);
            return;
        }
        if (taken_) return;
        for (std::size_t i = 0; i < found_.size(); ++i) bits_[index(found_.row(i)) / 64] = 0;
    }
    SeenBits(const SeenBits&) = delete;
    SeenBits& operator=(const SeenBits&) = delete;
    static bool suits(const WordTable& t) { return 2 * t.qubits() <= 26; }

    /// Marks the word of `key`; whether it was new.
    bool add(const std::uint64_t* key) noexcept {
        const std::uint64_t k = index(key);
        std::uint64_t& block = bits_[k / 64];
        const std::uint64_t bit = std::uint64_t{1} << (k % 64);
        const bool fresh = (block & bit) == 0;
        block |= bit;
        return fresh;
    }

    /// Whether the words found fill the bits so densely that a scan of them orders the
    /// words faster than a sort would.
    bool dense() const noexcept { return blocks_ <= 8 * found_.size(); }

    /// The keys of the words seen, in order, their bits cleared on the way.
    std::vector<std::uint64_t> taken() {
        std::vector<std::uint64_t> keys;
        keys.reserve(found_.size());
        for (std::size_t b = 0; b < blocks_; ++b) {
            std::uint64_t left = bits_[b];
            if (left == 0) continue;
            bits_[b] = 0;
            for (; left != 0; left &= left - 1) {
                const auto bit = static_cast<std::size_t>(std::countr_zero(left));
                keys.push_back((64 * b + bit) << shift_);
            }
        }
        taken_ = true;
        return keys;
    }

private:
    std::uint64_t index(const std::uint64_t* key) const noexcept { return key[0] >> shift_; }
    static std::vector<std::uint64_t>& kept_bits() {
        thread_local std::vector<std::uint64_t> bits;
        return bits;
    }

    std::size_t shift_;
    std::size_t blocks_;
    const WordTable& found_;
    int exceptions_;
    std::uint64_t* bits_ = nullptr;
    bool taken_ = false;
};

/// The words seen so far in a hashed index over the table.
class SeenIndex {
public:
    explicit SeenIndex(WordTable& found) : found_(found), index_(found, found.size()) {}

    /// Whether the word is new; a new one must join the table next (joined).
    bool add(const std::uint64_t* key) const noexcept {
        return index_.find(key) == WordIndex::npos;
    }
    /// Called once the new word joined the table.
    void joined() { index_.insert(found_.size() - 1); }
    void joined_row(std::size_t i) { index_.insert(i); }

private:
    WordTable& found_;
    WordIndex index_;
};

/// Breadth first: each word found is multiplied by every generator it anticommutes
/// with; what is new joins the end of the table. A product anticommutes with a generator
/// iff just one of its factors does, so a product's set is the XOR of its factors' sets.
/// `Length` (0: any) fixes the machine words per key row, so that loops unroll.
template <std::size_t Length, class Seen>
void grow_closure(WordTable& found, std::vector<std::uint64_t>& sets, const Generators& gens,
                  Seen& seen, const ClosureOptions& options) {
    const std::size_t limit = options.max_dim.value_or(SIZE_MAX);
    const std::size_t length = Length != 0 ? Length : found.row_length();
    const std::size_t set_length = gens.set_length;
    std::vector<std::uint64_t> key(length);
    std::vector<std::uint64_t> product(length);
    std::vector<std::uint64_t> bits(found.row_length());
    std::vector<std::uint64_t> set(set_length);
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i % 4096 == 4095 && options.check_cancelled) options.check_cancelled();
        // Copied: the table moves as it grows.
        std::copy_n(found.row(i), length, key.begin());
        if (gens.keep_sets) {
            std::copy_n(sets.data() + i * set_length, set_length, set.begin());
        } else {
            anticommuting_set(gens, key.data(), bits.data(), set.data());
        }
        for (std::size_t b = 0; b < set_length; ++b) {
            for (std::uint64_t left = set[b]; left != 0; left &= left - 1) {
                const std::size_t g = 64 * b + static_cast<std::size_t>(std::countr_zero(left));
                QubitRules::product_key(key.data(), gens.keys.row(g), length, product.data());
                if (!seen.add(product.data())) continue;
                if (found.size() >= limit) too_large(limit);
                found.push_back(product.data());
                if constexpr (requires { seen.joined(); }) seen.joined();
                if (gens.keep_sets) {
                    const std::uint64_t* with = gens.anticommuting.data() + g * set_length;
                    for (std::size_t k = 0; k < set_length; ++k) sets.push_back(set[k] ^ with[k]);
                }
            }
        }
    }
}

template <class Seen>
void grow_any(WordTable& found, std::vector<std::uint64_t>& sets, const Generators& gens,
              Seen& seen, const ClosureOptions& options) {
    switch (found.row_length()) {
        case 2: grow_closure<2>(found, sets, gens, seen, options); break;
        case 4: grow_closure<4>(found, sets, gens, seen, options); break;
        default: grow_closure<0>(found, sets, gens, seen, options); break;
    }
}

/// Breadth first on qudit words: each word found is multiplied by every generator it does
/// not commute with ([W, G] is then a non-zero multiple of the product word); what is new
/// joins the end of the table. The qubits' XOR of sets has no counterpart here: the
/// symplectic form takes values mod d.
void grow_qudit_closure(WordTable& found, WordIndex& seen, const QuditRules& rules,
                        const ClosureOptions& options) {
    const std::size_t limit = options.max_dim.value_or(SIZE_MAX);
    const std::size_t blocks = found.blocks();
    const auto view = [blocks](const std::uint64_t* row) {
        return WordView{row, row + blocks, blocks};
    };
    // The generators' exponents, copied: the table moves as it grows.
    const WordTable generators = found;
    std::vector<std::uint64_t> word(found.row_length());
    std::vector<std::uint64_t> product(found.row_length());
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i % 4096 == 4095 && options.check_cancelled) options.check_cancelled();
        std::copy_n(found.row(i), word.size(), word.begin());
        const WordView w = view(word.data());
        for (std::size_t g = 0; g < generators.size(); ++g) {
            const WordView h = view(generators.row(g));
            if (rules.commutes(w, h)) continue;
            rules.product_word(w, h, product.data());
            if (seen.find(product.data()) != WordIndex::npos) continue;
            if (found.size() >= limit) too_large(limit);
            found.push_back(product.data());
            seen.insert(found.size() - 1);
        }
    }
}

/// The keys of the table's rows, sorted.
KeyedWords sorted_keys(const WordTable& found) {
    const std::size_t qubits = found.qubits();
    const std::size_t length = key_length(qubits);
    const std::vector<std::size_t> order =
        key_order(found.row(0), found.size(), found.row_length(), qubits);
    std::vector<std::uint64_t> keys(checked_mul(found.size(), length));
    for (std::size_t r = 0; r < order.size(); ++r) {
        std::copy_n(found.row(order[r]), length, keys.data() + r * length);
    }
    return {qubits, std::move(keys)};
}

}  // namespace

KeyedWords lie_closure(const WordTable& generators, const ClosureOptions& options) {
    const Generators gens = prepared(distinct_generators(generators));
    if (options.max_dim && gens.words.size() > *options.max_dim) too_large(*options.max_dim);
    WordTable found = gens.keys;
    std::vector<std::uint64_t> sets;
    if (gens.keep_sets) sets = gens.anticommuting;
    if (SeenBits::suits(found)) {
        SeenBits seen(found);
        for (std::size_t i = 0; i < found.size(); ++i) seen.add(found.row(i));
        grow_any(found, sets, gens, seen, options);
        std::vector<std::uint64_t>().swap(sets);
        if (seen.dense()) return {found.qubits(), seen.taken()};
        return sorted_keys(found);
    }
    SeenIndex seen(found);
    for (std::size_t i = 0; i < found.size(); ++i) seen.joined_row(i);
    grow_any(found, sets, gens, seen, options);
    std::vector<std::uint64_t>().swap(sets);
    return sorted_keys(found);
}

WordTable qudit_lie_closure(const WordTable& generators, const ClosureOptions& options) {
    WordTable found = distinct_generators(generators);
    if (options.max_dim && found.size() > *options.max_dim) too_large(*options.max_dim);
    WordIndex seen(found, found.size());
    for (std::size_t i = 0; i < found.size(); ++i) seen.insert(i);
    grow_qudit_closure(found, seen, QuditRules(found.levels()), options);
    return permuted(found, lexicographic_order(found));
}

}  // namespace zolva::pauli
