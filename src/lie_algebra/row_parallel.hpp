// Rows of pairs spread over threads. Each row is computed whole by one thread with the
// same code and operands whatever the thread count, so results are the same bit for bit;
// a failure is reported from the lowest failing row, as a single thread would.
#pragma once

#include <cstddef>
#include <functional>

#include "lie_algebra/cancellation.hpp"

namespace zolva::detail {

/// Work on one row; made once per thread, so that it can own the thread's buffers.
using RowWork = std::function<void(std::size_t row)>;

/// Runs the work of every row in [start, stop) on up to `threads` threads, the calling
/// thread among them. `check_cancelled` runs on the calling thread only, between its rows;
/// when it throws, the other threads stop after their current row and its exception is
/// the one that leaves.
void for_each_row(std::size_t start, std::size_t stop, unsigned threads,
                  const CancellationCheck& check_cancelled,
                  const std::function<RowWork()>& make_work);

/// The threads this process may run on (its CPU affinity), at least 1.
unsigned available_threads();

/// While one exists, OpenBLAS runs each call on its caller's thread alone. Its own
/// threads split products in ways that depend on their count; without them a result is
/// the same bit for bit whatever the number of threads. Process-wide and counted, so that
/// overlapping calls keep it until the last one ends.
class SingleThreadedBlas {
public:
    SingleThreadedBlas();
    ~SingleThreadedBlas();
    SingleThreadedBlas(const SingleThreadedBlas&) = delete;
    SingleThreadedBlas& operator=(const SingleThreadedBlas&) = delete;
};

}  // namespace zolva::detail
