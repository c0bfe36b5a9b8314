// Dense matrices of complex or real entries, and the ordered list of matrices of a basis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

#include "base/allocation.hpp"
#include "base/error.hpp"
#include "linalg/complex.hpp"

namespace zolva {

enum class StorageOrder { row_major, column_major };

template <class T>
class Matrix {
public:
    Matrix() = default;

    /// An empty matrix whose entries, once it is assigned a matrix of the same memory, lie
    /// in `memory`.
    explicit Matrix(std::pmr::memory_resource* memory) : data_(memory) {}

    /// rows x cols zero matrix; sizes are checked before anything is allocated. Its
    /// entries lie in `memory` (copies of it: in the heap).
    Matrix(std::uint64_t rows, std::uint64_t cols,
           StorageOrder order = StorageOrder::row_major,
           std::pmr::memory_resource* memory = std::pmr::new_delete_resource())
        : rows_(rows), cols_(cols), order_(order), data_(memory) {
        const std::size_t count = checked_mul(rows, cols);
        checked_bytes(count, sizeof(T));
        data_.assign(count, T{});
    }

    std::size_t rows() const noexcept { return rows_; }
    std::size_t cols() const noexcept { return cols_; }
    std::size_t size() const noexcept { return data_.size(); }
    StorageOrder order() const noexcept { return order_; }
    bool is_row_major() const noexcept { return order_ == StorageOrder::row_major; }

    /// Entry (r, c) whatever the storage order.
    const T& operator()(std::size_t r, std::size_t c) const noexcept {
        return data_[offset(r, c)];
    }
    T& operator()(std::size_t r, std::size_t c) noexcept { return data_[offset(r, c)]; }

    /// Bounds-checked entry access, for writes whose index comes from a formula.
    T& at(std::size_t r, std::size_t c) {
        if (r >= rows_ || c >= cols_) {
            throw Error("index out of range: entry (" + std::to_string(r) + ", " +
                        std::to_string(c) + ") of a " + std::to_string(rows_) + "x" +
                        std::to_string(cols_) + " matrix");
        }
        return data_[offset(r, c)];
    }

    const T* data() const noexcept { return data_.data(); }
    T* data() noexcept { return data_.data(); }

private:
    std::size_t offset(std::size_t r, std::size_t c) const noexcept {
        return order_ == StorageOrder::row_major ? r * cols_ + c : c * rows_ + r;
    }

    std::size_t rows_ = 0;
    std::size_t cols_ = 0;
    StorageOrder order_ = StorageOrder::row_major;
    std::pmr::vector<T> data_;
};

using ComplexMatrix = Matrix<Complex>;
using RealMatrix = Matrix<double>;
using MatrixBasis = std::vector<ComplexMatrix>;

/// "rows x cols" of a matrix, for messages.
template <class T>
std::string shape_string(const Matrix<T>& m) {
    return std::to_string(m.rows()) + "x" + std::to_string(m.cols());
}

/// The entries in row-major order, whatever the storage order: element p is entry
/// (p / cols, p % cols).
template <class T>
std::vector<T> row_major_entries(const Matrix<T>& m) {
    std::vector<T> out;
    if (m.size() == 0) return out;  // without walking the rows of a k x 0 matrix
    out.reserve(m.size());
    for (std::size_t r = 0; r < m.rows(); ++r) {
        for (std::size_t c = 0; c < m.cols(); ++c) out.push_back(m(r, c));
    }
    return out;
}

/// basis[0], whose row count fixes the side of every matrix built from the basis.
inline const ComplexMatrix& first_matrix(const MatrixBasis& basis) {
    if (basis.empty()) throw Error("index out of range: empty basis; the basis must hold at least one matrix");
    return basis.front();
}

/// Ordinary product, (A·B)[r][c] = sum over q ascending of A[r][q]·B[q][c], started at 0.
ComplexMatrix matmul(const ComplexMatrix& a, const ComplexMatrix& b);

/// Entry-wise a + b and a - b; the shapes must agree.
ComplexMatrix add(const ComplexMatrix& a, const ComplexMatrix& b);
ComplexMatrix subtract(const ComplexMatrix& a, const ComplexMatrix& b);

/// s·m, the scalar on the left of every entry; a temporary m is scaled in place.
ComplexMatrix scale(Complex s, ComplexMatrix m);

/// n x n identity, 1 + 0i on the diagonal.
ComplexMatrix identity(std::uint64_t n);

/// Square matrix with `diagonal` on its diagonal and +0 elsewhere.
ComplexMatrix from_diagonal(const std::vector<Complex>& diagonal);

/// Same shape and every real and imaginary part within `tolerance` (inclusive; NaN fails).
bool approx_equal(const ComplexMatrix& a, const ComplexMatrix& b, double tolerance);

/// Rows of the matrix, for diagnostics.
std::string to_string(const ComplexMatrix& m);

}  // namespace zolva
