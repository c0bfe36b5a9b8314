#include "tensors/sparse_rows.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "lie_algebra/allocation.hpp"
#include "lie_algebra/error.hpp"
#include "lie_algebra/row_parallel.hpp"

namespace zolva::tensors {

namespace {

std::uint32_t as_index(std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("size overflow: tensor index " + std::to_string(value) +
                    " does not fit in 32 bits");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

SparseRows::SparseRows(std::size_t row_start, std::size_t rows, std::size_t rank)
    : row_start_(row_start), rank_(rank), rows_(rows > 0 ? row_start + rows : 0) {}

void SparseRows::add(std::size_t i, std::size_t j, std::size_t k, Complex value) {
    rows_[i].own.push_back({as_index(j), as_index(k), value});
}

void SparseRows::begin_turned(std::size_t i, std::size_t j) {
    Row& row = rows_[j];
    row.turned_pairs.push_back({i, row.turned.size(), row.turned.size()});
}

void SparseRows::add_turned(std::size_t j, std::size_t k, Complex value) {
    rows_[j].turned.push_back({as_index(j), as_index(k), value});
}

void SparseRows::end_turned(std::size_t j) {
    Row& row = rows_[j];
    row.turned_pairs.back().end = row.turned.size();
    if (row.turned_pairs.back().end == row.turned_pairs.back().begin) row.turned_pairs.pop_back();
}

SparseTensor SparseRows::gather(unsigned threads, const CancellationCheck& check_cancelled) {
    const std::size_t rows = rows_asked();
    // Where each row starts in the result.
    std::vector<std::size_t> start(rows + 1, 0);
    for (std::size_t r = 0; r < rows; ++r) start[r + 1] += rows_[row_start_ + r].own.size();
    for (const Row& row : rows_) {
        for (const TurnedPair& pair : row.turned_pairs) {
            start[pair.i - row_start_ + 1] += pair.end - pair.begin;
        }
    }
    for (std::size_t r = 0; r < rows; ++r) start[r + 1] += start[r];
    const std::size_t total = start[rows];

    SparseTensor tensor;
    ensure_result_fits(checked_mul(total, rank_), sizeof(std::int64_t));
    ensure_result_fits(total, sizeof(Complex));
    tensor.index = ResultBuffer<std::int64_t>::uninitialized(total * rank_);
    tensor.values = ResultBuffer<Complex>::uninitialized(total);

    auto make_work = [&]() -> detail::RowWork {
        // This thread's rows come in ascending order, so the turned pairs each earlier row
        // holds for them are met in order: one cursor per row, moving forward only. Beside
        // it, the row its pair there is bound for, read in one pass over a small array:
        // most earlier rows hold nothing for a given row.
        struct Cursors {
            std::vector<std::size_t> pair;
            std::vector<std::size_t> bound_for;
        };
        auto cursors = std::make_shared<Cursors>();
        cursors->pair.assign(rows_.size(), 0);
        cursors->bound_for.resize(rows_.size());
        for (std::size_t source = 0; source < rows_.size(); ++source) {
            const std::vector<TurnedPair>& pairs = rows_[source].turned_pairs;
            cursors->bound_for[source] = pairs.empty() ? SIZE_MAX : pairs.front().i;
        }
        return [&, cursors](std::size_t r) {
            const std::size_t i = row_start_ + r;
            std::int64_t* index = tensor.index.data() + start[r] * rank_;
            Complex* value = tensor.values.data() + start[r];
            auto put = [&](std::size_t j, const Entry& entry) {
                *index++ = static_cast<std::int64_t>(i);
                *index++ = static_cast<std::int64_t>(j);
                if (rank_ == 3) *index++ = static_cast<std::int64_t>(entry.k);
                *value++ = entry.value;
            };
            std::size_t* bound_for = cursors->bound_for.data();
            for (std::size_t source = 0; source < i; ++source) {
                if (bound_for[source] > i) continue;
                const std::vector<TurnedPair>& pairs = rows_[source].turned_pairs;
                std::size_t& cursor = cursors->pair[source];
                while (cursor < pairs.size() && pairs[cursor].i < i) ++cursor;
                bound_for[source] = cursor < pairs.size() ? pairs[cursor].i : SIZE_MAX;
                if (bound_for[source] != i) continue;
                const TurnedPair& pair = pairs[cursor];
                for (std::size_t e = pair.begin; e < pair.end; ++e) {
                    put(source, rows_[source].turned[e]);
                }
            }
            for (const Entry& entry : rows_[i].own) put(entry.j, entry);
        };
    };
    detail::for_each_row(0, rows, threads, check_cancelled, make_work);
    rows_ = {};
    return tensor;
}

}  // namespace zolva::tensors
