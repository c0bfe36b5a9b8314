// The sparse form of a coefficient tensor while its rows are computed: compact entries kept
// with the row whose thread made them, put in order and written out in parallel at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "linalg/complex.hpp"
#include "parallel/cancellation.hpp"
#include "tensors/chunked_storage.hpp"
#include "tensors/result_buffer.hpp"

namespace zolva::tensors {

/// Index (nnz, rank) int64 row-major in lexicographic order, and the nnz values.
struct SparseTensor {
    ResultBuffer<std::int64_t> index;
    ResultBuffer<Complex> values;
};

class SparseRows {
public:
    /// Rows [row_start, row_start + rows) of a tensor of rank 2 (i, j) or 3 (i, j, k). Each
    /// row of the tensor's first row_start + rows keeps what its thread makes.
    SparseRows(std::size_t row_start, std::size_t rows, std::size_t rank);

    /// Entry (i, j, k) of row i's own pair (i, j), j >= i; from row i's thread, in order of
    /// (j, k).
    void add(std::size_t i, std::size_t j, std::size_t k, Complex value);

    /// Entries of the pair (i, j), i > j, turned round on the thread of row j, which lies in
    /// these rows or below them: begin_turned, then add_turned in order of k, then
    /// end_turned. Row j's turned pairs come in ascending i.
    void begin_turned(std::size_t i, std::size_t j);
    void add_turned(std::size_t j, std::size_t k, Complex value);
    void end_turned(std::size_t j);

    /// Row i's entries are all there: they move to the storage of the thread's rows, and
    /// the buffers they grew in serve its next row. From row i's thread. Rows not settled
    /// by then are settled by gather.
    void settle(std::size_t i);

    /// Every entry in lexicographic order, the rows written on up to `threads` threads.
    /// Row i holds the pairs turned round into it, then its own pairs from j = i on.
    SparseTensor gather(unsigned threads, const CancellationCheck& check_cancelled);

private:
    struct Entry {
        std::uint32_t j, k;
        Complex value;
    };
    /// The entries of one turned pair, kept with its row j, bound for row i.
    struct TurnedPair {
        std::size_t i, begin, end;
    };
    /// What a row holds while it is computed. Reused from row to row by the same thread, so
    /// that its heap sees no churn (memory freed there may go back to the system, to be
    /// faulted in again page by page) and its cache holds the buffers.
    struct Growing {
        std::vector<Entry> own;
        std::vector<Entry> turned;
        std::vector<TurnedPair> turned_pairs;  // ascending in i
    };
    // A cache line of its own: neighbouring rows are written by different threads.
    struct alignas(64) Row {
        Growing* growing = nullptr;  // while the row is computed
        // Once settled: the row's entries, in the storage of the lane that settled it.
        std::span<const Entry> own;
        std::span<const Entry> turned;
        std::span<const TurnedPair> turned_pairs;
    };

    /// What one thread's rows use: buffers to grow in, reused from row to row, and the
    /// storage they settle into. Only that thread touches them until gather, so that no
    /// line of them passes between cores while rows are computed.
    struct alignas(64) Lane {
        std::vector<std::unique_ptr<Growing>> growing;  // every one made
        std::vector<Growing*> spare;                    // those no row holds
        ChunkedStorage storage;
        // Entries of the turned pairs its rows settled, by the row asked for that they
        // are bound for (from row_start_), so that gather need not read every pair.
        std::vector<std::size_t> turned_into;
    };

    /// The calling thread's lane, found without a lock.
    Lane& lane();

    /// Row i's buffers, borrowed at its first entry.
    Growing& growing(std::size_t i);

    /// The rows asked for: those of rows_ from row_start_ on (none where rows_ is empty).
    std::size_t rows_asked() const { return rows_.empty() ? 0 : rows_.size() - row_start_; }

    /// More threads than a call runs on.
    static constexpr std::size_t most_lanes = 512;

    std::size_t row_start_;
    std::size_t rank_;
    std::vector<Row> rows_;  // by row of the tensor, from 0
    // A lane's owner is published after the lane is made.
    std::unique_ptr<std::atomic<std::thread::id>[]> lane_owner_;
    std::unique_ptr<std::unique_ptr<Lane>[]> lanes_;
    alignas(64) std::atomic<std::size_t> lanes_claimed_{0};
};

}  // namespace zolva::tensors
