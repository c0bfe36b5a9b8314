#include "pauli/pauli_transform.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "pauli/word_products.hpp"
#include "tensors/generators.hpp"

namespace zolva::pauli {

namespace {

/// Bit b of v to bit 2b.
std::size_t spread(std::size_t v) noexcept {
    std::uint64_t s = v;
    s = (s | (s << 16)) & 0x0000FFFF0000FFFFULL;
    s = (s | (s << 8)) & 0x00FF00FF00FF00FFULL;
    s = (s | (s << 4)) & 0x0F0F0F0F0F0F0F0FULL;
    s = (s | (s << 2)) & 0x3333333333333333ULL;
    return static_cast<std::size_t>((s | (s << 1)) & 0x5555555555555555ULL);
}

/// The 2 x 2 blocks [[a, b], [c, d]] of one qubit, at stride `stride`, turned into their
/// coefficients of I, X, Y, Z: (a + d)/2, (b + c)/2, i(b − c)/2, (a − d)/2. Halving is
/// exact, so each coefficient is rounded once per pass; 0 − y keeps −0 out of i·0.
void butterfly(Complex* v, std::size_t size, std::size_t stride) noexcept {
    for (std::size_t base = 0; base < size; base += 4 * stride) {
        for (std::size_t s = base; s < base + stride; ++s) {
            const Complex a = v[s];
            const Complex b = v[s + stride];
            const Complex c = v[s + 2 * stride];
            const Complex d = v[s + 3 * stride];
            const Complex diff = b - c;
            v[s] = (a + d) * 0.5;
            v[s + stride] = (b + c) * 0.5;
            v[s + 2 * stride] = Complex{0.0 - diff.imag(), diff.real()} * 0.5;
            v[s + 3 * stride] = (a - d) * 0.5;
        }
    }
}

/// Digit q of v in base d to digit q in base d² (the row's or column's share of a word
/// index), for v = 0 ... side−1.
std::vector<std::size_t> spread_digits(std::size_t side, std::size_t levels) {
    std::vector<std::size_t> out(side);
    for (std::size_t v = 0; v < side; ++v) {
        std::size_t rest = v;
        std::size_t spread = 0;
        for (std::size_t place = 1; rest != 0; place *= levels * levels) {
            spread += (rest % levels) * place;
            rest /= levels;
        }
        out[v] = spread;
    }
    return out;
}

void gather_qudits(const StridedMatrices& matrices, std::span<Complex> out) {
    const std::size_t d = matrices.levels;
    std::size_t side = 1;
    for (std::size_t q = 0; q < matrices.qubits; ++q) side *= d;
    const std::size_t size = side * side;
    const std::vector<std::size_t> spread = spread_digits(side, d);
    for (std::size_t m = 0; m < matrices.offsets.size(); ++m) {
        const std::byte* matrix = matrices.base + matrices.offsets[m];
        Complex* c = out.data() + m * size;
        // Entry (r, c) goes to the index whose base-d² digit of qudit q is d·r_q + c_q.
        for (std::size_t r = 0; r < side; ++r) {
            const std::byte* row = matrix + static_cast<std::ptrdiff_t>(r) * matrices.row_stride;
            const std::size_t row_part = spread[r] * d;
            for (std::size_t col = 0; col < side; ++col) {
                Complex entry;
                std::memcpy(&entry, row + static_cast<std::ptrdiff_t>(col) * matrices.column_stride,
                            sizeof entry);
                c[row_part + spread[col]] = entry;
            }
        }
    }
}

/// One qudit's d x d blocks (entry (r, c) at (r·d + c)·stride) turned into their
/// coefficients of D(a, b) at (a·d + b)·stride: tr(D(a, b)^H B)/d =
/// τ^(−ab)/d · Σ_c ω^(−bc) B[c + a mod d, c], a Fourier sum along each wrapped diagonal.
class QuditPass {
public:
    explicit QuditPass(std::size_t d) : d_(d), fourier_(d * d), scale_(d * d), block_(d * d) {
        const std::vector<Complex> roots = tensors::half_turn_roots(d);
        const std::vector<Complex> tau = tau_powers(static_cast<unsigned>(d));
        for (std::size_t b = 0; b < d; ++b) {
            for (std::size_t c = 0; c < d; ++c) fourier_[b * d + c] = std::conj(roots[2 * (b * c % d)]);
        }
        const double inverse = 1.0 / static_cast<double>(d);
        for (std::size_t a = 0; a < d; ++a) {
            for (std::size_t b = 0; b < d; ++b) {
                scale_[a * d + b] = std::conj(tau[a * b % (2 * d)]) * inverse;
            }
        }
    }

    void run(Complex* v, std::size_t size, std::size_t stride) {
        const std::size_t d = d_;
        const std::size_t group = d * d * stride;
        for (std::size_t base = 0; base < size; base += group) {
            for (std::size_t s = base; s < base + stride; ++s) {
                for (std::size_t u = 0; u < d * d; ++u) block_[u] = v[s + u * stride];
                for (std::size_t a = 0; a < d; ++a) {
                    for (std::size_t b = 0; b < d; ++b) {
                        const Complex* w = fourier_.data() + b * d;
                        Complex sum{0.0, 0.0};
                        for (std::size_t c = 0; c < d; ++c) {
                            const std::size_t r = c + a < d ? c + a : c + a - d;
                            sum += w[c] * block_[r * d + c];
                        }
                        v[s + (a * d + b) * stride] = sum * scale_[a * d + b];
                    }
                }
            }
        }
    }

private:
    std::size_t d_;
    std::vector<Complex> fourier_;  ///< ω^(−bc) at b·d + c
    std::vector<Complex> scale_;    ///< τ^(−ab)/d at a·d + b
    std::vector<Complex> block_;
};

void transform_qudits(std::span<Complex> gathered, std::size_t qudits,
                      const CancellationCheck& check_cancelled, std::size_t d) {
    std::size_t size = 1;
    for (std::size_t q = 0; q < qudits; ++q) size *= d * d;
    QuditPass pass(d);
    for (std::size_t start = 0; start < gathered.size(); start += size) {
        Complex* c = gathered.data() + start;
        for (std::size_t stride = 1; stride < size; stride *= d * d) {
            pass.run(c, size, stride);
            if (check_cancelled && size >= (std::size_t{1} << 16)) check_cancelled();
        }
        if (check_cancelled) check_cancelled();
    }
}

}  // namespace

void gather(const StridedMatrices& matrices, std::span<Complex> out) {
    if (matrices.levels != 2) {
        gather_qudits(matrices, out);
        return;
    }
    const std::size_t side = std::size_t{1} << matrices.qubits;
    const std::size_t size = side * side;
    for (std::size_t m = 0; m < matrices.offsets.size(); ++m) {
        const std::byte* matrix = matrices.base + matrices.offsets[m];
        Complex* c = out.data() + m * size;
        // Entry (r, c) goes to the word index whose base-4 digit of qubit q is
        // 2·r_q + c_q, r_q and c_q the bits of qubit q (bit n − 1 − q) of r and c.
        for (std::size_t r = 0; r < side; ++r) {
            const std::byte* row = matrix + static_cast<std::ptrdiff_t>(r) * matrices.row_stride;
            const std::size_t row_part = spread(r) << 1;
            for (std::size_t col = 0; col < side; ++col) {
                Complex entry;
                std::memcpy(&entry, row + static_cast<std::ptrdiff_t>(col) * matrices.column_stride,
                            sizeof entry);
                c[row_part | spread(col)] = entry;
            }
        }
    }
}

void transform(std::span<Complex> gathered, std::size_t qubits,
               const CancellationCheck& check_cancelled, unsigned levels) {
    if (levels != 2) {
        transform_qudits(gathered, qubits, check_cancelled, levels);
        return;
    }
    const std::size_t size = std::size_t{1} << (2 * qubits);
    for (std::size_t start = 0; start < gathered.size(); start += size) {
        Complex* c = gathered.data() + start;
        for (std::size_t stride = 1; stride < size; stride *= 4) {
            butterfly(c, size, stride);
            if (check_cancelled && size >= (std::size_t{1} << 16)) check_cancelled();
        }
        if (check_cancelled) check_cancelled();
    }
}

}  // namespace zolva::pauli
