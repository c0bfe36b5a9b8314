/*
 * Arithmetic, construction, comparison and printing of dense complex matrices. Sums, differences
 * and products check shapes first and throw on a mismatch, whereas the tolerant comparison just
 * returns false. Entries of two-operand functions are reached by row and column, so a row-major
 * and a column-major operand can be mixed.
 */
#include "linalg/matrix.hpp"

#include <cmath>
#include <sstream>

namespace zolva {

namespace {

void require_same_shape(const ComplexMatrix& a, const ComplexMatrix& b, const char* what) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) {
        throw Error(std::string("shape mismatch: cannot ") + what + " a " + shape_string(a) +
                    " and a " + shape_string(b) + " matrix");
    }
}

// Does not compare shapes itself, so callers run require_same_shape first; b is indexed by the
// bounds of a. The result is row-major whatever the operands are.
template <class Op>
ComplexMatrix entrywise(const ComplexMatrix& a, const ComplexMatrix& b, Op op) {
    ComplexMatrix out(a.rows(), a.cols());
    if (out.size() == 0) return out;  // one side may still be huge: no walk over it
    for (std::size_t r = 0; r < a.rows(); ++r) {
        for (std::size_t c = 0; c < a.cols(); ++c) out(r, c) = op(a(r, c), b(r, c));
    }
    return out;
}

}  // namespace

ComplexMatrix matmul(const ComplexMatrix& a, const ComplexMatrix& b) {
    if (a.cols() != b.rows()) {
        throw Error("shape mismatch: cannot multiply a " + shape_string(a) + " by a " +
                    shape_string(b) + " matrix");
    }
    ComplexMatrix out(a.rows(), b.cols());
    if (out.size() == 0) return out;
    for (std::size_t r = 0; r < a.rows(); ++r) {
        for (std::size_t c = 0; c < b.cols(); ++c) {
            Complex sum{0.0, 0.0};
            // With no inner columns the loop is skipped and the sum stays 0: a 2x0 times a 0x3
            // matrix is a 2x3 zero matrix.
            for (std::size_t q = 0; q < a.cols(); ++q) sum = cadd(sum, cmul(a(r, q), b(q, c)));
            out(r, c) = sum;
        }
    }
    return out;
}

ComplexMatrix add(const ComplexMatrix& a, const ComplexMatrix& b) {
    require_same_shape(a, b, "add");
    return entrywise(a, b, cadd);
}

ComplexMatrix subtract(const ComplexMatrix& a, const ComplexMatrix& b) {
    require_same_shape(a, b, "subtract");
    return entrywise(a, b, csub);
}

ComplexMatrix scale(Complex s, ComplexMatrix m) {
    // Every entry gets the same factor, so a flat walk works for either storage order, which the
    // result keeps.
    for (std::size_t p = 0; p < m.size(); ++p) m.data()[p] = cmul(s, m.data()[p]);
    return m;
}

ComplexMatrix identity(std::uint64_t n) {
    ComplexMatrix out(n, n);
    for (std::size_t i = 0; i < n; ++i) out(i, i) = Complex{1.0, 0.0};
    return out;
}

ComplexMatrix from_diagonal(const std::vector<Complex>& diagonal) {
    ComplexMatrix out(diagonal.size(), diagonal.size());
    for (std::size_t i = 0; i < diagonal.size(); ++i) out(i, i) = diagonal[i];
    return out;
}

// Equal infinities also fail, since their difference is NaN.
bool approx_equal(const ComplexMatrix& a, const ComplexMatrix& b, double tolerance) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    // Nothing to compare, and one side of an empty matrix may still be huge.
    if (a.size() == 0) return true;
    for (std::size_t r = 0; r < a.rows(); ++r) {
        for (std::size_t c = 0; c < a.cols(); ++c) {
            // Written as "not within" so that a NaN difference fails.
            if (!(std::fabs(a(r, c).real() - b(r, c).real()) <= tolerance)) return false;
            if (!(std::fabs(a(r, c).imag() - b(r, c).imag()) <= tolerance)) return false;
        }
    }
    return true;
}

std::string to_string(const ComplexMatrix& m) {
    std::ostringstream out;
    // 17 significant digits are enough to recover a double exactly.
    out.precision(17);
    out << '[';
    for (std::size_t r = 0; r < m.rows(); ++r) {
        out << (r ? ", [" : "[");
        for (std::size_t c = 0; c < m.cols(); ++c) {
            // A negative imaginary part brings its own minus sign, so 1 - 2i prints as (1-2j) and
            // 1 + 2i as (1+2j).
            out << (c ? ", " : "") << '(' << m(r, c).real() << (m(r, c).imag() < 0 ? "" : "+")
                << m(r, c).imag() << "j)";
        }
        out << ']';
    }
    out << ']';
    return out.str();
}

}  // namespace zolva
