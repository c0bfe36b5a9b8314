#include "pauli/pauli_transform.hpp"

#include <cstdint>
#include <cstring>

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

}  // namespace

void gather(const StridedMatrices& matrices, std::span<Complex> out) {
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
               const CancellationCheck& check_cancelled) {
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
