// Threads kept from call to call. Starting a thread costs tens of microseconds, as much as
// all the rows of a mid-sized call: a call on many cores would spend more on starting its
// helpers than they save.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zolva::detail {

struct KeptThread;

/// The helpers of one parallel section: `start` hands `job` to a kept thread (a new one
/// when none is idle). The destructor takes back the jobs no helper has begun yet, which
/// the caller has done without them, and waits for the others to return.
/// A helper runs on the CPUs of the thread that made the team, as a thread it created
/// would. Any number of teams may run at once, from any threads.
class HelperTeam {
public:
    HelperTeam();
    ~HelperTeam();
    HelperTeam(const HelperTeam&) = delete;
    HelperTeam& operator=(const HelperTeam&) = delete;

    /// Runs `job` once on a helper, unless the team ends before the helper begins it.
    /// `job` must not throw and must outlive the team. False, and `job` is not run, when
    /// no helper is idle and no thread can be started.
    bool start(const std::function<void()>& job);

    /// Whether this is a child forked since the team was made, in which its helpers,
    /// which stayed in the parent, will never finish: the team then waits for none.
    bool forked() const;

private:
    struct Started {
        KeptThread* thread;
        std::uint32_t ticket;
    };
    std::vector<Started> started_;
    cpu_set_t cpus_;  // those of the thread that made the team
    bool cpus_known_;
    pid_t process_;
};

}  // namespace zolva::detail
