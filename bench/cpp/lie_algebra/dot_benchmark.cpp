// Times zolva::dot against the grid loop it replaced (every (i, j, k), six lookups each)
// on the su(d) Gell-Mann d-table with dense random columns; prints one JSON line.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generators/gellmann.hpp"
#include "lie_algebra/algebra_operations.hpp"
#include "lie_algebra/d_coefficients.hpp"

using namespace zolva;

namespace {

/// Value of the first ordering of (i, j, k) present in the table, in lexicographic order
/// of positions: (i,j,k), (i,k,j), (j,i,k), (j,k,i), (k,i,j), (k,j,i); nullptr if none.
const Complex* find_any_ordering(const TripleCoefficientMap& table, std::uint64_t i,
                                 std::uint64_t j, std::uint64_t k) {
    const std::array<TripleKey, 6> orderings{
        {{i, j, k}, {i, k, j}, {j, i, k}, {j, k, i}, {k, i, j}, {k, j, i}}};
    for (const TripleKey& key : orderings) {
        const auto found = table.find(key);
        if (found != table.end()) return &found->second;
    }
    return nullptr;
}

/// The previous dot: a lookup of the six orderings for every (i, j, k) of the grid.
ComplexMatrix grid_dot(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                       const TripleCoefficientMap& f_ijk) {
    ComplexMatrix result(l_a.rows(), l_a.cols());
    const std::vector<Complex> a = row_major_entries(l_a);
    const std::vector<Complex> b = row_major_entries(l_b);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            for (std::size_t k = 0; k < result.rows(); ++k) {
                const Complex* d = find_any_ordering(f_ijk, i, j, k);
                if (d == nullptr) continue;
                Complex& slot = result(k, 0);
                slot = cadd(slot, cmul(cmul(*d, a[i]), b[j]));
            }
        }
    }
    return result;
}

ComplexMatrix random_column(std::size_t n, std::mt19937_64& engine) {
    std::normal_distribution<double> normal;
    ComplexMatrix column(n, 1);
    for (std::size_t p = 0; p < n; ++p) column.data()[p] = {normal(engine), normal(engine)};
    return column;
}

/// Median wall-clock seconds of `repeats` calls; the last result is kept in `out`.
template <class F>
double median_seconds(int repeats, ComplexMatrix& out, F&& call) {
    std::vector<double> seconds;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        out = call();
        const auto stop = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const std::size_t mid = seconds.size() / 2;
    return seconds.size() % 2 ? seconds[mid] : 0.5 * (seconds[mid - 1] + seconds[mid]);
}

bool bit_identical(const ComplexMatrix& x, const ComplexMatrix& y) {
    return x.rows() == y.rows() && x.cols() == y.cols() &&
           std::memcmp(x.data(), y.data(), x.size() * sizeof(Complex)) == 0;
}

int positive_argument(int argc, char** argv, int index, int fallback) {
    if (argc <= index) return fallback;
    const int value = std::atoi(argv[index]);
    return value > 0 ? value : fallback;
}

}  // namespace

/// Usage: zolva_dot_benchmark [d] [repeats of zolva::dot] [repeats of grid_dot]
int main(int argc, char** argv) {
    const int d = positive_argument(argc, argv, 1, 16);
    const int zolva_repeats = positive_argument(argc, argv, 2, 21);
    const int grid_repeats = positive_argument(argc, argv, 3, 3);

    const MatrixBasis basis = gen_gellmann(static_cast<std::uint64_t>(d));
    const TripleCoefficientList list = get_d_coefficients(basis);
    const TripleCoefficientMap table(list.begin(), list.end());
    std::mt19937_64 engine(2024);
    const ComplexMatrix l_a = random_column(basis.size(), engine);
    const ComplexMatrix l_b = random_column(basis.size(), engine);

    ComplexMatrix fast;
    ComplexMatrix grid;
    const double fast_seconds =
        median_seconds(zolva_repeats, fast, [&] { return dot(l_a, l_b, table); });
    const double grid_seconds =
        median_seconds(grid_repeats, grid, [&] { return grid_dot(l_a, l_b, table); });
    const bool identical = bit_identical(fast, grid);

    std::printf(
        "{\"function\": \"dot\", \"basis\": \"gellmann\", \"d\": %d, \"generators\": %zu, "
        "\"table_entries\": %zu, \"zolva_seconds\": %.6e, \"grid_seconds\": %.6e, "
        "\"ratio\": %.3f, \"zolva_repeats\": %d, \"grid_repeats\": %d, "
        "\"bit_identical\": %s}\n",
        d, basis.size(), table.size(), fast_seconds, grid_seconds, grid_seconds / fast_seconds,
        zolva_repeats, grid_repeats, identical ? "true" : "false");
    if (!identical) {
        std::fprintf(stderr, "MISMATCH: zolva::dot and grid_dot differ\n");
        return 1;
    }
    return 0;
}
