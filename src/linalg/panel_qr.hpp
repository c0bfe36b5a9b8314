// Householder QR by panels of columns: each panel is factored on its own, and the update of
// the columns right of it, like the forming of Q, goes by fixed blocks of columns over the
// threads. A long factorisation can thus be abandoned between panels and blocks, and its
// bits depend neither on the thread count nor on where it is stopped.
#pragma once

#include <cstddef>
#include <vector>

#include "linalg/complex.hpp"
#include "parallel/cancellation.hpp"

namespace zolva::detail {

/// A = Q·R for A m x n column-major (leading dimension m), m >= n >= 1.
struct PanelQr {
    std::size_t m = 0;
    std::size_t n = 0;
    /// R on and above the diagonal, the reflectors below it (LAPACK's zgeqrf layout).
    std::vector<Complex> factors;
    std::vector<Complex> tau;  ///< the reflectors' scalars, n of them
    /// Each panel's triangular factor T (panel_width x panel_width, column-major): H of
    /// the panel's reflectors is I − V·T·Vᴴ.
    std::vector<std::vector<Complex>> panel_t;

    /// R's entry (i, j), i <= j < n.
    Complex r(std::size_t i, std::size_t j) const { return factors[j * m + i]; }
};

/// Columns a panel holds.
inline constexpr std::size_t panel_width = 32;

/// The QR factorisation of `a` (m x n, column-major, consumed), on up to `threads` threads;
/// `check_cancelled` runs on the calling thread between blocks.
PanelQr panel_qr(std::vector<Complex> a, std::size_t m, std::size_t n, unsigned threads,
                 const CancellationCheck& check_cancelled);

/// The first `columns` columns of the Q made of the first `reflectors` reflectors of `qr`
/// (reflectors <= columns <= m): m x columns, column-major.
std::vector<Complex> form_q(const PanelQr& qr, std::size_t reflectors, std::size_t columns,
                            unsigned threads, const CancellationCheck& check_cancelled);

}  // namespace zolva::detail
