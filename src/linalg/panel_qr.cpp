#include "linalg/panel_qr.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "base/allocation.hpp"
#include "base/error.hpp"
#include "linalg/fortran_int.hpp"
#include "linalg/operand_buffer.hpp"
#include "parallel/row_parallel.hpp"

// Fortran entry points, LP64; trailing lengths belong to the CHARACTER*1 arguments.
extern "C" void zgeqr2_(const int* m, const int* n, zolva::Complex* a, const int* lda,
                        zolva::Complex* tau, zolva::Complex* work, int* info);
extern "C" void zlarft_(const char* direct, const char* storev, const int* n, const int* k,
                        const zolva::Complex* v, const int* ldv, const zolva::Complex* tau,
                        zolva::Complex* t, const int* ldt, std::size_t direct_length,
                        std::size_t storev_length);
extern "C" void zlarfb_(const char* side, const char* trans, const char* direct,
                        const char* storev, const int* m, const int* n, const int* k,
                        const zolva::Complex* v, const int* ldv, const zolva::Complex* t,
                        const int* ldt, zolva::Complex* c, const int* ldc, zolva::Complex* work,
                        const int* ldwork, std::size_t side_length, std::size_t trans_length,
                        std::size_t direct_length, std::size_t storev_length);

namespace zolva::detail {

namespace {

/// Columns of one block of an update: fixed, so that each column is updated by the same
/// calls whatever the thread count.
constexpr std::size_t block_columns = 64;

/// Applies I − V·op(T)·Vᴴ (op: 'C' for the conjugate transpose, 'N' for T itself) to columns
/// [first, last) of c (rows m, leading dimension ldc), by blocks over the threads.
void apply_reflectors(char op, std::size_t rows, std::size_t reflectors, const Complex* v,
                      std::size_t ldv, const Complex* t, Complex* c, std::size_t ldc,
                      std::size_t first, std::size_t last, unsigned threads,
                      const CancellationCheck& check_cancelled) {
    if (first >= last) return;
    const std::size_t blocks = (last - first + block_columns - 1) / block_columns;
    const int m_ = to_fortran_int(rows, "zlarfb", "M");
    const int k_ = to_fortran_int(reflectors, "zlarfb", "K");
    const int ldv_ = to_fortran_int(ldv, "zlarfb", "LDV");
    const int ldt_ = static_cast<int>(panel_width);
    const int ldc_ = to_fortran_int(ldc, "zlarfb", "LDC");
    const unsigned used = rows * (last - first) * reflectors < (std::size_t{1} << 18)
                              ? 1u
                              : threads;
    for_each_row(0, blocks, used, check_cancelled, [&]() -> RowWork {
        auto work = std::make_shared<std::vector<Complex>>(
            operand_buffer<Complex>(block_columns * panel_width));
        return [&, work](std::size_t block) {
            const std::size_t from = first + block * block_columns;
            const int n_ = static_cast<int>(std::min(block_columns, last - from));
            const int ldwork = static_cast<int>(block_columns);
            zlarfb_("L", &op, "F", "C", &m_, &n_, &k_, v, &ldv_, t, &ldt_, c + from * ldc, &ldc_,
                    work->data(), &ldwork, 1, 1, 1, 1);
        };
    });
}

}  // namespace

PanelQr panel_qr(std::vector<Complex> a, std::size_t m, std::size_t n, unsigned threads,
                 const CancellationCheck& check_cancelled) {
    if (n == 0 || m < n || a.size() < checked_mul(m, n)) {
        throw Error("panel QR: needs an m x n matrix with m >= n >= 1");
    }
    PanelQr qr;
    qr.m = m;
    qr.n = n;
    qr.factors = std::move(a);
    qr.tau = operand_buffer<Complex>(n);
    std::vector<Complex> work = operand_buffer<Complex>(panel_width);
    const int lda = to_fortran_int(m, "zgeqr2", "LDA");
    for (std::size_t j = 0; j < n; j += panel_width) {
        if (check_cancelled) check_cancelled();
        const std::size_t width = std::min(panel_width, n - j);
        const std::size_t rows = m - j;
        Complex* panel = qr.factors.data() + j * m + j;
        const int rows_ = to_fortran_int(rows, "zgeqr2", "M");
        const int width_ = static_cast<int>(width);
        int info = 0;
        zgeqr2_(&rows_, &width_, panel, &lda, qr.tau.data() + j, work.data(), &info);
        if (info != 0) throw Error("LAPACK zgeqr2: INFO = " + std::to_string(info));
        std::vector<Complex> t = operand_buffer<Complex>(panel_width * panel_width);
        const int ldt = static_cast<int>(panel_width);
        zlarft_("F", "C", &rows_, &width_, panel, &lda, qr.tau.data() + j, t.data(), &ldt, 1, 1);
        // The columns right of the panel: Hᴴ·A.
        apply_reflectors('C', rows, width, panel, m, t.data(), qr.factors.data() + j, m,
                         j + width, n, threads, check_cancelled);
        qr.panel_t.push_back(std::move(t));
    }
    return qr;
}

std::vector<Complex> form_q(const PanelQr& qr, std::size_t reflectors, std::size_t columns,
                            unsigned threads, const CancellationCheck& check_cancelled) {
    const std::size_t m = qr.m;
    if (reflectors > qr.n || reflectors > columns || columns > m) {
        throw Error("panel QR: Q needs reflectors <= columns <= m");
    }
    std::vector<Complex> q = operand_buffer<Complex>(checked_mul(m, columns));
    for (std::size_t c = 0; c < columns; ++c) q[c * m + c] = Complex{1.0, 0.0};
    // Q = H_0·H_1·…·I: the last panel first. Its columns left of the panel start are zero in
    // the rows it acts on, and stay so.
    if (reflectors == 0) return q;
    for (std::size_t panel = (reflectors - 1) / panel_width + 1; panel-- > 0;) {
        if (check_cancelled) check_cancelled();
        const std::size_t j = panel * panel_width;
        const std::size_t width = std::min(panel_width, reflectors - j);
        // The leading width x width block of T belongs to the panel's first reflectors.
        apply_reflectors('N', m - j, width, qr.factors.data() + j * m + j, m,
                         qr.panel_t[panel].data(), q.data() + j, m, j, columns, threads,
                         check_cancelled);
    }
    return q;
}

}  // namespace zolva::detail
