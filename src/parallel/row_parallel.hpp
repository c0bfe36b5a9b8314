// Rows of pairs spread over threads. Each row is computed whole by one thread with the
// same code and operands whatever the thread count, so results are the same bit for bit;
// a failure is reported from the lowest failing row, as a single thread would.
#pragma once

#include <cstddef>
#include <functional>

#include "parallel/cancellation.hpp"

namespace zolva::detail {

/// Work on one row; made once per thread, so that it can own the thread's buffers.
using RowWork = std::function<void(std::size_t row)>;

/// Runs the work of every row in [start, stop) on up to `threads` threads, the calling
/// thread among them. Each thread's rows come in a few ascending runs, the caller's from
/// `start`, and sections over the same rows give each thread much the same rows. `check_cancelled` runs on the calling thread only, between its rows;
/// when it throws, the other threads stop after their current row and its exception is
/// the one that leaves.
void for_each_row(std::size_t start, std::size_t stop, unsigned threads,
                  const CancellationCheck& check_cancelled,
                  const std::function<RowWork()>& make_work);

/// Work on rows whose pairs (row, j) are those with j in [from, to); made once per thread.
using PairRowWorkFactory = std::function<RowWork(std::size_t from, std::size_t to)>;

/// The rows [start, stop) with their pairs j < columns. With `rows_below_first`, the rows
/// below `start` first give their pairs with j in [start, stop): a call that forms each
/// unordered pair once, in the lower row, gets the pairs it turns round into its rows from
/// there, on the lower row's thread, computed as a call over every row computes them.
/// `row_done`, where given, runs on a row's thread after its work.
void for_each_pair_row(std::size_t start, std::size_t stop, std::size_t columns,
                       bool rows_below_first, unsigned threads,
                       const CancellationCheck& check_cancelled,
                       const PairRowWorkFactory& make_work,
                       const std::function<void(std::size_t row)>& row_done = nullptr);

/// The threads this process may run on (its CPU affinity), at least 1.
unsigned available_threads();

}  // namespace zolva::detail
