#include "tensors/generators.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/allocation.hpp"
#include "base/error.hpp"
#include "generators/gellmann.hpp"
#include "generators/spin.hpp"

namespace zolva::tensors {

namespace {

/// The shape, once count·side²·16 bytes are known to fit in memory. Counted in doubles,
/// the bytes of a stack too large to count in 64 bits are still given, rounded.
StackShape checked_stack(double count, double side) {
    ensure_fits_in_memory(count * side * side * static_cast<double>(sizeof(Complex)),
                          "the result", true);
    return {static_cast<std::size_t>(count), static_cast<std::size_t>(side)};
}

/// `out` must hold exactly the stack `shape`: a smaller buffer would be overrun.
void require_buffer(const StackShape& shape, std::span<Complex> out) {
    if (out.size() != shape.elements()) {
        throw Error("size mismatch: a stack of " + std::to_string(shape.elements()) +
                    " entries written into a buffer of " + std::to_string(out.size()));
    }
}

}  // namespace

Complex half_turn_root(std::uint64_t j, std::uint64_t d) {
    // A quarter turn i^q times e^(iθ) with θ in [0, π/2), so that 1, i, −1 and −i come
    // out exact and no part is −0.
    j %= 2 * d;
    const std::uint64_t quarter = 2 * j / d;
    const double theta = std::numbers::pi / 2 * static_cast<double>(2 * j - quarter * d) /
                         static_cast<double>(d);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const std::array<Complex, 4> turned = {Complex{c, s}, Complex{-s, c}, Complex{-c, -s},
                                           Complex{s, -c}};
    const Complex z = turned[quarter];
    return {z.real() + 0.0, z.imag() + 0.0};
}

std::vector<Complex> half_turn_roots(std::uint64_t d) {
    std::vector<Complex> roots(2 * d);
    for (std::uint64_t j = 0; j < 2 * d; ++j) roots[j] = half_turn_root(j, d);
    return roots;
}

StackShape gellmann_shape(double d) {
    if (!(d >= 1)) throw Error("gellmann: d = 0 has no matrices");
    return checked_stack(d * d - 1, d);
}

void write_gellmann(std::uint64_t d, std::span<Complex> out) {
    const StackShape shape = gellmann_shape(static_cast<double>(d));
    require_buffer(shape, out);
    const std::size_t block = shape.side * shape.side;
    std::size_t next = 0;
    const auto matrix = [&] { return out.subspan(block * next++, block); };
    // The shared writer takes 1-based pairs: (k, j) with k > j is symmetric, (j, k)
    // antisymmetric, (k, k) the diagonal of level k.
    for (std::uint64_t k = 1; k < d; ++k) {
        for (std::uint64_t j = 0; j < k; ++j) {
            write_gellmann_matrix(k + 1, j + 1, d, matrix());
            write_gellmann_matrix(j + 1, k + 1, d, matrix());
        }
        write_gellmann_matrix(k, k, d, matrix());
    }
}

StackShape pauli_words_shape(double n_qubits) {
    const double side = std::exp2(n_qubits);  // exact; infinite from 1024 qubits on
    return checked_stack(side * side - 1, side);
}

void write_pauli_words(std::uint64_t n_qubits, std::span<Complex> out) {
    const StackShape shape = pauli_words_shape(static_cast<double>(n_qubits));
    require_buffer(shape, out);
    // Powers of −i: every entry of a word is (−i)^(number of Y) times ±1, and −1 = (−i)².
    // −i is written as Python's -1j, with a real part of −0 (so is λ2 of write_gellmann).
    constexpr std::array<Complex, 4> minus_i_power = {
        Complex{1.0, 0.0}, Complex{-0.0, -1.0}, Complex{-1.0, 0.0}, Complex{0.0, 1.0}};
    const std::size_t side = shape.side;
    for (std::size_t word = 1; word <= shape.count; ++word) {
        // Base-4 digits of the word, qubit 0 most significant: 0 = I, 1 = X, 2 = Y, 3 = Z.
        // Qubit q is bit n − 1 − q of a row index.
        std::size_t flip = 0;   // X or Y: the column is the row with these bits flipped
        std::size_t phase = 0;  // Y or Z: a sign (−1)^bit per row
        unsigned y_count = 0;
        for (std::uint64_t q = 0; q < n_qubits; ++q) {
            const std::size_t digit = (word >> (2 * (n_qubits - 1 - q))) & 3;
            const std::size_t bit = std::size_t{1} << (n_qubits - 1 - q);
            if (digit == 1 || digit == 2) flip |= bit;
            if (digit == 2 || digit == 3) phase |= bit;
            if (digit == 2) ++y_count;
        }
        // Y = [[0, −i], [i, 0]] = −i·[[0, 1], [−1, 0]]: its sign comes from the row bit,
        // like Z's.
        Complex* matrix = out.data() + (word - 1) * side * side;
        for (std::size_t row = 0; row < side; ++row) {
            const unsigned sign_parity = std::popcount(row & phase) & 1U;
            matrix[row * side + (row ^ flip)] = minus_i_power[(y_count + 2 * sign_parity) % 4];
        }
    }
}

StackShape spin_shape(double twice_j) { return checked_stack(3, twice_j + 1); }

void write_spin(std::uint64_t twice_j, std::span<Complex> out) {
    const StackShape shape = spin_shape(static_cast<double>(twice_j));
    require_buffer(shape, out);
    const std::size_t n = shape.side;
    const std::size_t block = n * n;
    Complex* jx = out.data();
    Complex* jy = jx + block;
    Complex* jz = jy + block;
    // Half-integers below 2^52 are exact doubles, and so is every m and sum formed here.
    const double j = static_cast<double>(twice_j) * 0.5;
    for (std::size_t i = 0; i < n; ++i) jz[i * n + i] = Complex{j - static_cast<double>(i), 0.0};
    // J+ has <m + 1| J+ |m> at (i, i + 1) for m = j − 1 − i; Jx = (J+ + J−)/2 and
    // Jy = (J+ − J−)/(2i).
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double m = (j - 1.0) - static_cast<double>(i);
        const double half = spin_raising_coefficient(j, m) * 0.5;
        jx[i * n + i + 1] = Complex{half, 0.0};
        jx[(i + 1) * n + i] = Complex{half, 0.0};
        jy[i * n + i + 1] = Complex{-0.0, -half};  // −i·half, −0 real part as above
        jy[(i + 1) * n + i] = Complex{0.0, half};
    }
}

StackShape weyl_shape(double d) {
    if (!(d >= 1)) throw Error("weyl: d = 0 has no operators");
    return checked_stack(d * d, d);
}

void write_weyl(std::uint64_t d, WeylPhase phase, std::span<Complex> out) {
    const StackShape shape = weyl_shape(static_cast<double>(d));
    require_buffer(shape, out);
    // Every phase is a power of e^(iπ/d): τ = e^(iπ(d+1)/d) and ω = τ², so column c of
    // D(a, b) holds τ^(ab)·ω^(bc) = e^(iπ·j/d) with j = (d+1)(ab + 2bc) mod 2d at row
    // c + a mod d. Exponents stay below (2d)², far inside 64 bits for any d that fits.
    const std::vector<Complex> roots = half_turn_roots(d);
    const std::uint64_t turn = 2 * d;
    const std::uint64_t tau = phase == WeylPhase::symmetric ? (d + 1) % turn : 0;
    const std::size_t block = shape.side * shape.side;
    for (std::uint64_t a = 0; a < d; ++a) {
        for (std::uint64_t b = 0; b < d; ++b) {
            Complex* matrix = out.data() + (a * d + b) * block;
            const std::uint64_t tau_power = tau * (a * b % turn) % turn;
            for (std::uint64_t c = 0; c < d; ++c) {
                const std::uint64_t j = (tau_power + 2 * (b * c % d)) % turn;
                matrix[((c + a) % d) * d + c] = roots[j];
            }
        }
    }
}

}  // namespace zolva::tensors
