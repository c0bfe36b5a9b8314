#include "lie_algebra/expansion.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/allocation.hpp"
#include "base/error.hpp"
#include "linalg/lapack.hpp"
#include "linalg/operand_buffer.hpp"

namespace zolva {

namespace {

/// Basis matrix k must hold its first m entries contiguously in row-major order.
void check_column_source(const ComplexMatrix& matrix, std::size_t k, std::size_t d,
                         std::size_t m) {
    if (!matrix.is_row_major()) {
        throw Error("storage order: basis matrix " + std::to_string(k) +
                    " is column-major; its entries must lie contiguously in row-major order");
    }
    if (matrix.size() < m) {
        throw Error("out of bounds: basis matrix " + std::to_string(k) + " holds " +
                    std::to_string(matrix.size()) + " entries, fewer than the " +
                    std::to_string(m) + " of a " + std::to_string(d) + "x" + std::to_string(d) +
                    " matrix");
    }
}

/// Copy of M in column-major order, the layout zgelsd reads and then overwrites.
std::vector<Complex> column_major_copy(const ComplexMatrix& matrix) {
    std::vector<Complex> out = operand_buffer<Complex>(matrix.size());
    for (std::size_t c = 0; c < matrix.cols(); ++c) {
        for (std::size_t r = 0; r < matrix.rows(); ++r) out[c * matrix.rows() + r] = matrix(r, c);
    }
    return out;
}

/// zgelsd refuses a matrix with a NaN or infinite part (INFO = -4); say where it came from.
void require_finite(const MatrixBasis& basis, const ComplexMatrix& expansion) {
    const std::size_t m = expansion.rows();
    for (std::size_t k = 0; k < expansion.cols(); ++k) {
        const Complex* column = expansion.data() + k * m;
        for (std::size_t r = 0; r < m; ++r) {
            if (std::isfinite(column[r].real()) && std::isfinite(column[r].imag())) continue;
            // Column k is B_k's first m entries in row-major order.
            const std::size_t cols = std::max<std::size_t>(1, basis[k].cols());
            std::string message = "invalid argument: basis matrix ";
            message.append(std::to_string(k))
                .append(" holds a NaN or infinite entry at (")
                .append(std::to_string(r / cols))
                .append(", ")
                .append(std::to_string(r % cols))
                .append("); a basis must be finite to expand in it (LAPACK zgelsd would "
                        "refuse it with INFO = -4)");
            throw Error(message);
        }
    }
}

}  // namespace

ComplexMatrix expansion_matrix(const MatrixBasis& basis) {
    const std::size_t d = first_matrix(basis).rows();
    const std::size_t m = checked_mul(d, d);
    for (std::size_t k = 0; k < basis.size(); ++k) check_column_source(basis[k], k, d, m);

    // Stored column-major, so column k is one contiguous block: B_k's first m entries.
    ComplexMatrix expansion(m, basis.size(), StorageOrder::column_major);
    for (std::size_t k = 0; k < basis.size(); ++k) {
        std::copy_n(basis[k].data(), m, expansion.data() + k * m);
    }
    return expansion;
}

std::vector<Complex> expand_in_basis(const MatrixBasis& basis, const ComplexMatrix& expansion,
                                     const ComplexMatrix& target) {
    const std::size_t m = expansion.rows();
    const std::size_t n = expansion.cols();
    if (target.size() != m) {
        throw Error("incompatible shape: a " + shape_string(target) + " product has " +
                    std::to_string(target.size()) + " entries, but the basis expands matrices of " +
                    std::to_string(m) + " entries (the side of basis matrix 0, squared)");
    }
    require_finite(basis, expansion);
    std::vector<Complex> a = column_major_copy(expansion);

    // zgelsd returns the n solution entries in the right-hand side, so it must hold
    // max(m, n) entries: the target padded with zeros when n > m.
    const std::size_t ldb = std::max<std::size_t>({1, m, n});
    std::vector<Complex> b = operand_buffer<Complex>(ldb, Complex{0.0, 0.0});
    for (std::size_t r = 0; r < target.rows(); ++r) {
        for (std::size_t c = 0; c < target.cols(); ++c) b[r * target.cols() + c] = target(r, c);
    }

    lapack::zgelsd(m, n, 1, a.data(), std::max<std::size_t>(1, m), b.data(), ldb);
    b.resize(n);
    return b;
}

}  // namespace zolva
