/*
 * Collects the entries of a sparse tensor from several threads without a lock and writes them out
 * in sorted order. A row's entries grow in buffers borrowed from the calling thread's lane, until
 * settle copies them into that lane's storage and frees the buffers for another row. Turned
 * entries stay with the row that made them, tagged with the row they are bound for. Once all
 * adding is over, gather turns counts per row into offsets, then merges turned and own entries
 * block by block.
 */
#include "tensors/sparse_rows.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "base/allocation.hpp"
#include "base/error.hpp"
#include "parallel/row_parallel.hpp"

namespace zolva::tensors {

namespace {

// Narrows an index to the 32 bits an entry keeps, throwing rather than wrapping: 4294967295
// passes, 4294967296 does not.
std::uint32_t as_index(std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("size overflow: tensor index " + std::to_string(value) +
                    " does not fit in 32 bits");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// Rows below row_start get a slot too, since they may keep pairs turned round into the rows asked
// for: row_start 3 with 2 rows makes slots 0 to 4. With no rows there are no slots and no lanes,
// so nothing may be added.
SparseRows::SparseRows(std::size_t row_start, std::size_t rows, std::size_t rank)
    : row_start_(row_start), rank_(rank), rows_(rows > 0 ? row_start + rows : 0),
      lane_owner_(rows > 0 ? new std::atomic<std::thread::id>[most_lanes] : nullptr),
      lanes_(rows > 0 ? new std::unique_ptr<Lane>[most_lanes] : nullptr) {}

SparseRows::Lane& SparseRows::lane() {
    const std::thread::id thread = std::this_thread::get_id();
    const std::size_t claimed = std::min(lanes_claimed_.load(std::memory_order_acquire),
                                         most_lanes);
    for (std::size_t l = 0; l < claimed; ++l) {
        // A slot claimed but not yet published never shows the calling thread as owner, so a lane
        // pointer still being written is not read here.
        if (lane_owner_[l].load(std::memory_order_acquire) == thread) return *lanes_[l];
    }
    const std::size_t l = lanes_claimed_.fetch_add(1);
    // The counter has moved on even when this throws, which is why its readers cap it at
    // most_lanes.
    if (l >= most_lanes) throw Error("sparse rows: more threads than lanes");
    lanes_[l] = std::make_unique<Lane>();
    lane_owner_[l].store(thread, std::memory_order_release);
    return *lanes_[l];
}

SparseRows::Growing& SparseRows::growing(std::size_t i) {
    Row& row = rows_[i];
    if (row.growing == nullptr) {
        Lane& own = lane();
        if (own.spare.empty()) {
            own.growing.push_back(std::make_unique<Growing>());
            row.growing = own.growing.back().get();
        } else {
            row.growing = own.spare.back();
            own.spare.pop_back();
        }
    }
    return *row.growing;
}

void SparseRows::add(std::size_t i, std::size_t j, std::size_t k, Complex value) {
    growing(i).own.push_back({as_index(j), as_index(k), value});
}

// Opens an empty range at the end of row j's turned entries: with 4 there already it is 4 to 4,
// and after three calls of add_turned end_turned makes it 4 to 7. One pair must be closed before
// the row's next is opened, as end_turned closes the latest.
void SparseRows::begin_turned(std::size_t i, std::size_t j) {
    Growing& row = growing(j);
    row.turned_pairs.push_back({i, row.turned.size(), row.turned.size()});
}

void SparseRows::add_turned(std::size_t j, std::size_t k, Complex value) {
    growing(j).turned.push_back({as_index(j), as_index(k), value});
}

void SparseRows::end_turned(std::size_t j) {
    Growing& row = growing(j);
    row.turned_pairs.back().end = row.turned.size();
    if (row.turned_pairs.back().end == row.turned_pairs.back().begin) row.turned_pairs.pop_back();
}

void SparseRows::settle(std::size_t i) {
    // A row without entries never borrowed buffers and keeps its empty spans. A row already
    // settled also ends here, so gather can call this for every row.
    if (rows_.empty() || rows_[i].growing == nullptr) return;
    Row& row = rows_[i];
    Growing& growing = *row.growing;
    Lane& own = lane();
    row.own = own.storage.copy(std::span<const Entry>(growing.own));
    row.turned = own.storage.copy(std::span<const Entry>(growing.turned));
    row.turned_pairs = own.storage.copy(std::span<const TurnedPair>(growing.turned_pairs));
    // The counts are sized at the lane's first turned pair; until then they stay empty and
    // gather's loop over them does nothing.
    if (!growing.turned_pairs.empty() && own.turned_into.empty()) {
        own.turned_into.resize(rows_asked());
    }
    for (const TurnedPair& pair : growing.turned_pairs) {
        own.turned_into[pair.i - row_start_] += pair.end - pair.begin;
    }
    growing.own.clear();
    growing.turned.clear();
    growing.turned_pairs.clear();
    row.growing = nullptr;
    own.spare.push_back(&growing);
}

SparseTensor SparseRows::gather(unsigned threads, const CancellationCheck& check_cancelled) {
    // Settling leftover rows may claim a lane for the calling thread, so the lanes are counted
    // only afterwards.
    for (std::size_t i = 0; i < rows_.size(); ++i) settle(i);
    const std::size_t lanes = std::min(lanes_claimed_.load(), most_lanes);
    const std::size_t rows = rows_asked();
    // Where each row starts in the result.
    std::vector<std::size_t> start(rows + 1, 0);
    for (std::size_t r = 0; r < rows; ++r) start[r + 1] += rows_[row_start_ + r].own.size();
    for (std::size_t l = 0; l < lanes; ++l) {
        if (!lanes_[l]) continue;  // its making failed
        // Every row is settled by now, so none points into these buffers, and they are freed
        // before the result is allocated.
        lanes_[l]->growing.clear();
        lanes_[l]->spare.clear();
        const std::vector<std::size_t>& turned_into = lanes_[l]->turned_into;
        for (std::size_t r = 0; r < turned_into.size(); ++r) start[r + 1] += turned_into[r];
    }
    // Running sums turn counts into offsets: rows of 2, 0 and 3 entries give 0, 2, 2, 5.
    for (std::size_t r = 0; r < rows; ++r) start[r + 1] += start[r];
    const std::size_t total = start[rows];

    SparseTensor tensor;
    ensure_result_fits(checked_mul(total, rank_), sizeof(std::int64_t));
    ensure_result_fits(total, sizeof(Complex));
    tensor.index = ResultBuffer<std::int64_t>::uninitialized(total * rank_);
    tensor.values = ResultBuffer<Complex>::uninitialized(total);

    // Contiguous blocks of rows holding about equal numbers of entries, several a thread
    // so that uneven rows even out.
    const std::size_t blocks = threads <= 1 ? 1 : std::min<std::size_t>(rows, threads * 8);
    std::vector<std::size_t> block_start(blocks + 1, rows);
    for (std::size_t b = 0; b < blocks; ++b) {
        // The floor of total * b / blocks without forming total * b, which could overflow: 10
        // entries in 4 blocks give 0, 2, 5, 7. A block starts at the first row whose offset
        // reaches this, so one very full row can leave blocks empty.
        const std::size_t entries_before = total / blocks * b + total % blocks * b / blocks;
        block_start[b] = static_cast<std::size_t>(
            std::lower_bound(start.begin(), start.end() - 1, entries_before) - start.begin());
    }
    block_start[0] = 0;
    // Where the turned pairs of each row that are bound for each block begin, by row then
    // block, so that the threads of neighbouring rows write lines of their own: one pass
    // over each row's pairs (they ascend in the row they are bound for), so that no thread
    // walks the pairs bound for rows not its own. One block needs none: every pair is
    // bound for its rows.
    const std::size_t sources = rows_.size();
    std::vector<std::size_t> first_pair(blocks > 1 ? blocks * sources : 0);
    if (blocks > 1) {
        detail::for_each_row(0, sources, threads, check_cancelled, [&]() -> detail::RowWork {
            return [&](std::size_t source) {
                const std::span<const TurnedPair> pairs = rows_[source].turned_pairs;
                std::size_t p = 0;
                for (std::size_t b = 0; b < blocks; ++b) {
                    const std::size_t first = row_start_ + block_start[b];
                    while (p < pairs.size() && pairs[p].i < first) ++p;
                    first_pair[source * blocks + b] = p;
                }
            };
        });
    }

    auto make_work = [&]() -> detail::RowWork {
        // A block's rows come in ascending order, so the turned pairs each earlier row
        // holds for them are met in order: one cursor per row, moving forward only. Beside
        // it, the row its pair there is bound for, read in one pass over a small array:
        // most earlier rows hold nothing for a given row.
        struct Cursors {
            std::vector<std::size_t> pair;
            std::vector<std::size_t> bound_for;
        };
        auto cursors = std::make_shared<Cursors>();
        cursors->pair.resize(rows_.size());
        cursors->bound_for.resize(rows_.size());
        return [&, cursors](std::size_t b) {
            const std::size_t first = row_start_ + block_start[b];
            const std::size_t last = row_start_ + block_start[b + 1];
            if (first == last) return;
            std::size_t* pair_of = cursors->pair.data();
            std::size_t* bound_for = cursors->bound_for.data();
            // Only rows below last can hold pairs for this block, as a pair is kept with a row
            // lower than the one it is bound for.
            for (std::size_t source = 0; source < last; ++source) {
                const std::span<const TurnedPair> pairs = rows_[source].turned_pairs;
                const std::size_t p = blocks > 1 ? first_pair[source * blocks + b] : 0;
                pair_of[source] = p;
                bound_for[source] = p < pairs.size() ? pairs[p].i : SIZE_MAX;
            }
            // Blocks write disjoint stretches without locking, which rests on the counts behind
            // start matching exactly what put writes.
            std::int64_t* index = tensor.index.data() + start[first - row_start_] * rank_;
            Complex* value = tensor.values.data() + start[first - row_start_];
            for (std::size_t i = first; i < last; ++i) {
                auto put = [&](std::size_t j, const Entry& entry) {
                    *index++ = static_cast<std::int64_t>(i);
                    *index++ = static_cast<std::int64_t>(j);
                    if (rank_ == 3) *index++ = static_cast<std::int64_t>(entry.k);
                    *value++ = entry.value;
                };
                // Lower rows give columns below i in ascending order, and row i's own entries
                // start at column i or later, so row 2 takes its pairs with rows 0 and 1, then its
                // own.
                for (std::size_t source = 0; source < i; ++source) {
                    if (bound_for[source] != i) continue;
                    const std::span<const TurnedPair> pairs = rows_[source].turned_pairs;
                    const std::span<const Entry> turned = rows_[source].turned;
                    // One pair is taken per source and row, so a source must not hold two bound
                    // for the same i: the cursor would stick at the second.
                    const TurnedPair& pair = pairs[pair_of[source]++];
                    for (std::size_t e = pair.begin; e < pair.end; ++e) put(source, turned[e]);
                    bound_for[source] =
                        pair_of[source] < pairs.size() ? pairs[pair_of[source]].i : SIZE_MAX;
                }
                for (const Entry& entry : rows_[i].own) put(entry.j, entry);
            }
        };
    };
    detail::for_each_row(0, blocks, threads, check_cancelled, make_work);
    // The rows' spans point into the lanes' storage, so they go first. A later settle then finds
    // no rows and returns.
    rows_ = {};
    for (std::size_t l = 0; l < lanes; ++l) lanes_[l].reset();
    return tensor;
}

}  // namespace zolva::tensors
