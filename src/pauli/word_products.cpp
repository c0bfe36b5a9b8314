/*
 * Multiplies word sets, tests commutation and writes words out as dense matrices or labels. The
 * pairwise functions first settle the number of rows with paired_rows, then run their whole loop
 * inside with_rules, so the choice between qubit and qudit arithmetic is made once per call and
 * not per row. Phases stay integer exponents throughout; phase_value and tau_power turn them into
 * complex numbers. The matrix and label writers branch on the number of levels themselves.
 */
#include "pauli/word_products.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "base/allocation.hpp"
#include "pauli/word_rules.hpp"
#include "tensors/generators.hpp"
#include "tensors/stacked_basis.hpp"

namespace zolva::pauli {

std::size_t paired_rows(const WordTable& a, const WordTable& b) {
    if (a.levels() != b.levels()) {
        throw tensors::InvalidInput("a and b must have one number of levels; got " +
                                    std::to_string(a.levels()) + " and " +
                                    std::to_string(b.levels()));
    }
    if (a.qubits() != b.qubits()) {
        throw tensors::InvalidInput(std::string("a and b must have one number of ") +
                                    (a.levels() == 2 ? "qubits" : "qudits") + "; got " +
                                    std::to_string(a.qubits()) + " and " +
                                    std::to_string(b.qubits()));
    }
    // Sizes 5 and 1 give 5 rows. A single word against an empty set gives 0 rows and no error.
    if (a.size() == b.size() || b.size() == 1) return a.size();
    if (a.size() == 1) return b.size();
    throw tensors::InvalidInput("a and b must hold one number of words, or one of them a "
                                "single word; got " + std::to_string(a.size()) + " and " +
                                std::to_string(b.size()));
}

namespace {

/// Row r of a set paired over `rows`: a single word stands for every row.
std::size_t paired(const WordTable& t, std::size_t r) { return t.size() == 1 ? 0 : r; }

}  // namespace

Products multiply(const WordTable& a, const WordTable& b) {
    const std::size_t rows = paired_rows(a, b);
    Products out{std::vector<std::uint16_t>(rows), WordTable(rows, a.qubits(), a.levels())};
    with_rules(a, [&](const auto& rules) {
        for (std::size_t r = 0; r < rows; ++r) {
            // The product's bits go straight into row r of the fresh result, which overlaps
            // neither input. The exponent is at most 3 for qubits and 2d − 1 for qudits, 511 at d
            // = 256, so 16 bits hold it.
            out.phase[r] = static_cast<std::uint16_t>(
                rules.product(a.view(paired(a, r)), b.view(paired(b, r)), out.words.row(r)));
        }
    });
    return out;
}

std::vector<std::uint8_t> commutes(const WordTable& a, const WordTable& b) {
    const std::size_t rows = paired_rows(a, b);
    std::vector<std::uint8_t> out(rows);
    with_rules(a, [&](const auto& rules) {
        for (std::size_t r = 0; r < rows; ++r) {
            out[r] = rules.commutes(a.view(paired(a, r)), b.view(paired(b, r)));
        }
    });
    return out;
}

std::vector<std::uint8_t> commutation_matrix(const WordTable& words,
                                             const CancellationCheck& check_cancelled) {
    const std::size_t m = words.size();
    ensure_result_fits(checked_mul(m, m), 1);
    std::vector<std::uint8_t> out(m * m);
    with_rules(words, [&](const auto& rules) {
        for (std::size_t i = 0; i < m; ++i) {
            // Runs at rows 255, 511 and so on; an empty callback is skipped, and fewer than 256
            // words never reach the check.
            if (i % 256 == 255 && check_cancelled) check_cancelled();
            // A word commutes with itself, so the diagonal needs no test.
            out[i * m + i] = 1;
            for (std::size_t j = i + 1; j < m; ++j) {
                // Swapping the two words only changes the sign of the symplectic form, and zero
                // stays zero, so one test serves both mirrored entries.
                const bool c = rules.commutes(words.view(i), words.view(j));
                out[i * m + j] = c;
                out[j * m + i] = c;
            }
        }
    });
    return out;
}

Complex phase_value(unsigned k) noexcept {
    constexpr std::array<Complex, 4> powers = {Complex{1.0, 0.0}, Complex{0.0, 1.0},
                                               Complex{-1.0, 0.0}, Complex{0.0, -1.0}};
    // Reduced here, so callers may pass a sum of exponents as it is.
    return powers[k % 4];
}

Complex tau_power(std::uint64_t k, unsigned levels) {
    const std::uint64_t turn = 2 * std::uint64_t{levels};
    // τ is d + 1 half-turn steps of π/d. Reducing k first keeps the product small: for d = 3 and k
    // = 5, 4·5 mod 6 = 2, which is e^(2πi/3).
    return tensors::half_turn_root((levels + 1) * (k % turn) % turn, levels);
}

std::vector<Complex> tau_powers(unsigned levels) {
    // 2d entries let any exponent reduced mod 2d index the table; for odd d the values repeat
    // after d.
    std::vector<Complex> out(2 * std::size_t{levels});
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = tau_power(k, levels);
    return out;
}

namespace {

/// Column c of word W holds τ^(Σ a_q b_q) ω^(Σ b_q c_q) at the row whose digit q is
/// c_q + a_q mod d, qudit 0 the most significant digit.
void write_qudit_matrices(const WordTable& words, std::span<Complex> out) {
    const unsigned d = words.levels();
    const std::size_t n = words.qubits();
    std::size_t side = 1;
    for (std::size_t q = 0; q < n; ++q) side *= d;
    const std::vector<Complex> roots = tensors::half_turn_roots(d);
    const std::uint64_t turn = 2 * std::uint64_t{d};
    std::vector<unsigned> digits(n);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::uint64_t ab = 0;
        for (std::size_t q = 0; q < n; ++q) ab += unsigned{words.exponent(i, 0, q)} * words.exponent(i, 1, q);
        // The exponent of τ in half-turn steps: d = 3 and ab = 4 give 4·4 mod 6 = 4. It depends on
        // the word alone, so it is computed once for all columns.
        const std::uint64_t tau_part = (d + 1) * (ab % turn) % turn;
        Complex* matrix = out.data() + i * side * side;
        std::fill(digits.begin(), digits.end(), 0U);
        for (std::size_t column = 0; column < side; ++column) {
            std::size_t row = 0;
            std::uint64_t bc = 0;
            for (std::size_t q = 0; q < n; ++q) {
                const unsigned a = words.exponent(i, 0, q);
                // Builds the row index digit by digit: d = 3, column digits (1, 2) and a = (1, 2)
                // give digits (2, 1), row 7.
                row = row * d + (digits[q] + a) % d;
                bc += unsigned{words.exponent(i, 1, q)} * digits[q];
            }
            // ω is two half-turn steps, hence the factor 2. Only this one entry per column is
            // written, so `out` must hold zeros beforehand.
            matrix[row * side + column] = roots[(tau_part + 2 * (bc % d)) % turn];
            // The next column's digits, the last qudit fastest.
            for (std::size_t q = n; q-- > 0;) {
                // Counts like an odometer: a digit that does not wrap ends the carry, so for d = 3
                // (0, 2) becomes (1, 0).
                if (++digits[q] < d) break;
                digits[q] = 0;
            }
        }
    }
}

}  // namespace

void write_matrices(const WordTable& words, std::span<Complex> out) {
    if (words.levels() != 2) {
        write_qudit_matrices(words, out);
        return;
    }
    // As tensors::write_pauli_words writes them, bit for bit: an entry is (−i)^(number of
    // Y) times (−1)^(row bits under Y or Z), −i with a real part of −0 (Python's -1j).
    constexpr std::array<Complex, 4> minus_i_power = {
        Complex{1.0, 0.0}, Complex{-0.0, -1.0}, Complex{-1.0, 0.0}, Complex{0.0, 1.0}};
    const std::size_t n = words.qubits();
    const std::size_t side = std::size_t{1} << n;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Qubit q is bit n − 1 − q of a row index.
        std::size_t flip = 0;
        std::size_t sign = 0;
        unsigned y_count = 0;
        for (std::size_t q = 0; q < n; ++q) {
            const std::uint8_t c = words.code(i, q);
            const std::size_t bit = std::size_t{1} << (n - 1 - q);
            // Bits in flip exchange 0 and 1 on their qubit, and bits in sign negate the entry when
            // set in the row; a Y sets both.
            if (x_of(c)) flip |= bit;
            if (z_of(c)) sign |= bit;
            y_count += c == 2;
        }
        Complex* matrix = out.data() + i * side * side;
        for (std::size_t row = 0; row < side; ++row) {
            const unsigned parity = std::popcount(row & sign) & 1U;
            // Each row has a single nonzero entry, at the column with the flipped bits, and the
            // others are left as they were, so `out` must start as zeros. A sign of −1 is (−i)²,
            // hence 2·parity. For a single Y, row 0 gets −i at column 1, and row 1 gets power 3,
            // +i, at column 0.
            matrix[row * side + (row ^ flip)] = minus_i_power[(y_count + 2 * parity) % 4];
        }
    }
}

std::string label(const WordTable& words, std::size_t i) {
    if (words.levels() != 2) {
        std::string text;
        for (unsigned which = 0; which < 2; ++which) {
            // The second opening also closes the first list, giving for example "a = [1, 0], b =
            // [0, 2]".
            text += which == 0 ? "a = [" : "], b = [";
            for (std::size_t q = 0; q < words.qubits(); ++q) {
                if (q != 0) text += ", ";
                text += std::to_string(words.exponent(i, which, q));
            }
        }
        return text + "]";
    }
    std::string text(words.qubits(), 'I');
    for (std::size_t q = 0; q < words.qubits(); ++q) text[q] = "IXYZ"[words.code(i, q)];
    return text;
}

}  // namespace zolva::pauli
