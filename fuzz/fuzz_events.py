"""Coverage-guided fuzzing of zolva while the process around a call changes: other threads
make calls at the same time, the process forks, signal handlers run.

Each input builds one or two calls (a call of fuzz_zolva.py with hostile arguments, or a
call of real size that runs on the module's helper threads), makes each once on its own as
the reference, then, in one of three modes:

- threads: runs them from 2 to 6 threads at once (the same call and different ones), each
  from 1 to 3 times; every outcome must equal the reference bit for bit (results by their
  bytes, exceptions by type and message);
- fork: forks while a call computes, either from another thread or from a signal handler
  inside the call; the child makes a small call, checks it, and exits with a status the
  parent checks (a child that does not exit within 30 s is killed: a hang). A call that
  the handler's fork cut in two may, in the child, end with the module's error that the
  process was forked; every other outcome must equal the reference;
- signals: an interval timer (ITIMER_PROF or ITIMER_VIRTUAL: libFuzzer's own timeout uses
  SIGALRM) fires during the call and its handler raises KeyboardInterrupt or an exception
  of its own; the call returns the reference or raises exactly what the handler raised;
  then, the timer off, the call again gives the reference.

After every mode the inputs must be as before and their reference counts unchanged, as in
fuzz_zolva.py. Environment variables: ZOLVA_FUZZ_EVENTS=threads,fork,signals (the modes an
input may pick; all by default), and ZOLVA_FUZZ_FINDINGS and ZOLVA_FUZZ_VERBOSE as for
fuzz_zolva.py.
"""

import hashlib
import os
import signal
import sys
import threading
import time
import warnings

import numpy as np

import fuzz_zolva as base
import zolva
from zolva import tensors

MODES = [mode for mode in os.environ.get("ZOLVA_FUZZ_EVENTS", "threads,fork,signals").split(",")
         if mode]
assert MODES and set(MODES) <= {"threads", "fork", "signals"}, MODES
# A call or a child that takes this long hangs (the inputs each take milliseconds).
HANG_SECONDS = 30
FORKED = "the process was forked during this call"


def mixed_gellmann(d, seed):
    """The Gell-Mann matrices of su(d) mixed by a random unitary: dense, through BLAS."""
    rng = np.random.default_rng(seed)
    n = d * d - 1
    u, _ = np.linalg.qr(rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n)))
    return np.tensordot(u, tensors.gellmann(d), 1)


# Bases of calls of real size: above the work from which a call takes helper threads
# (gellmann(13), pauli_words(4), pauli_words(5) sparse), or through BLAS (the mixed ones).
BASES = [tensors.gellmann(13), tensors.pauli_words(4), mixed_gellmann(8, 1), tensors.weyl(7),
         tensors.gellmann(5), mixed_gellmann(6, 2)]
PAULI_5, PAULI_6 = tensors.pauli_words(5), tensors.pauli_words(6)
RANDOM_12 = (np.random.default_rng(4).standard_normal((143, 12, 12))
             + 1j * np.random.default_rng(5).standard_normal((143, 12, 12)))
MATRICES = np.random.default_rng(3).standard_normal((2000, 8, 8)) + 0j
FIXED_BASES = [zolva.gen_sylvester(8), zolva.gen_gellmann(6), zolva.gen_sylvester(12)]


class Prepared:
    """One call, its arguments, and how it ended when made on its own."""

    def __init__(self, name, args, kwargs):
        self.name = name
        self.function = base.function_named(name)
        self.args = args
        self.kwargs = kwargs
        self.reference = None

    def __repr__(self):
        return (f"zolva.{self.name}(*{base.describe(self.args)}, "
                f"**{base.describe(self.kwargs)})")


def long_call(inp):
    """A call of tens of milliseconds: zolva.tensors looks for signals every 10 ms."""
    if inp.n(0, 1):
        rows = (0, inp.pick([100, 200, 300]))
        return Prepared("tensors.structure_constants", [PAULI_6], {"sparse": True, "rows": rows})
    return Prepared(inp.pick(["tensors.anticommutator_constants", "tensors.structure_constants"]),
                    [RANDOM_12], {"check_closure": False})


def heavy_call(inp):
    """A call of real size on one of the fixed bases, its options drawn."""
    kind = inp.n(0, 7)
    if kind <= 1:
        name = "tensors.structure_constants" if kind == 0 else "tensors.anticommutator_constants"
        basis = inp.pick(BASES)
        options = {}
        if inp.n(0, 1) or len(basis) > 200:  # dense, pauli_words(4) takes 268 MB
            options["sparse"] = True
        if inp.rare(3):
            start = inp.n(0, len(basis))
            options["rows"] = (start, inp.n(start, len(basis)))
        if basis.shape[1] in (6, 8):  # the mixed bases need not be closed in floating point
            options["check_closure"] = False
        return Prepared(name, [basis], options)
    if kind == 2:
        rows = (0, inp.n(1, 40))
        return Prepared("tensors.structure_constants", [PAULI_5], {"sparse": True, "rows": rows})
    if kind == 3:
        count = inp.pick([1, 10, 300, 2000])
        basis = inp.pick(BASES[2:])
        matrices = MATRICES[:count, :basis.shape[1], :basis.shape[1]]
        return Prepared("tensors.expand", [matrices, basis], {"check_span": False})
    if kind == 4:
        d = inp.n(2, 6)
        generators = tensors.gellmann(d)[[0, inp.n(1, d * d - 2)]]
        return Prepared("tensors.lie_closure", [generators], {})
    if kind == 5:
        return Prepared("tensors.center", [inp.pick(BASES[3:])], {})
    function = inp.pick(["get_structure_constants", "get_d_coefficients"])
    return Prepared(function, [inp.pick(FIXED_BASES)], {})


def fuzzed_call(inp):
    """A call as fuzz_zolva.py builds it."""
    name = inp.pick(base.NAMES)
    values = base.build_arguments(inp, name)
    if name.startswith(("tensors.", "pauli.")):
        args, kwargs = base.arrange_tensors(inp, name, values)
    else:
        args, kwargs = base.arrange(inp, base.FUNCTIONS[name], values)
    return Prepared(name, args, kwargs)


def bits(value):
    """A result as exact data: arrays by dtype, shape and a digest of their bytes (many
    results of 76 MB are kept at once), the rest by repr (which gives each float back to
    the bit)."""
    if isinstance(value, np.ndarray):
        digest = hashlib.blake2b(np.ascontiguousarray(value).reshape(-1).view(np.uint8)).hexdigest()
        return ("array", value.dtype.str, value.shape, digest)
    if isinstance(value, np.generic):
        return ("scalar", value.dtype.str, value.tobytes())
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, [bits(item) for item in value])
    if isinstance(value, dict):
        return ("dict", repr(sorted(value.items())))
    return ("other", repr(value))


def outcome_of(call):
    """How the call ends: ("returned", its bits) or ("raised", type, message)."""
    try:
        result = call.function(*call.args, **call.kwargs)
    except BaseException as error:  # InternalError derives from BaseException only
        outcome = ("raised", type(error), str(error))
        del error  # its traceback holds the frames of hostile methods, and so their objects
        return outcome
    return ("returned", bits(result))


def reference_outcome(call):
    """Makes the call on its own, holds its outcome to fuzz_zolva.py's oracle, and keeps it."""
    try:
        result = call.function(*call.args, **call.kwargs)
    except BaseException as error:
        if isinstance(error, KeyboardInterrupt) or not base.allowed_exception(
                call.name, call.args, error):
            report("unexpected exception", call, f"{type(error).__name__}: {error}")
        call.reference = ("raised", type(error), str(error))
        del error
    else:
        call.reference = ("returned", bits(result))


def report(kind, call, detail):
    base.report(kind, call.name, call.args, call.kwargs, detail)


def differs(call, outcome, how):
    report(f"outcome differs {how}", call,
           f"alone: {summary(call.reference)}\n  {how}: {summary(outcome)}")


def summary(outcome):
    if outcome[0] == "raised":
        return f"{outcome[1].__name__}: {outcome[2][:300]}"
    return f"returned {str(outcome[1])[:300]}"


def joined(threads, call):
    deadline = time.monotonic() + HANG_SECONDS
    for thread in threads:
        thread.join(max(0.0, deadline - time.monotonic()))
        if thread.is_alive():
            report("hang", call, f"a thread's call did not end within {HANG_SECONDS} s")
            return False
    return True


# ---------------------------------------------------------------------------------------
# threads


def run_threads(inp, calls):
    count = inp.n(2, 6)
    repeats = inp.n(1, 3)
    plan = [calls[inp.n(0, len(calls) - 1)] for _ in range(count)]
    outcomes = [[] for _ in range(count)]
    start = threading.Barrier(count)

    def work(position):
        start.wait()
        for _ in range(repeats):
            outcomes[position].append(outcome_of(plan[position]))

    threads = [threading.Thread(target=work, args=(k,), daemon=True) for k in range(count)]
    for thread in threads:
        thread.start()
    if not joined(threads, plan[0]):
        return
    for call, results in zip(plan, outcomes):
        for outcome in results:
            if outcome != call.reference:
                differs(call, outcome, f"on {count} threads at once")


# ---------------------------------------------------------------------------------------
# fork

# Small calls a child makes after the fork: one that takes helper threads of its own.
CHILD_CALLS = [
    lambda: tensors.structure_constants(BASES[0], sparse=True),
    lambda: tensors.expand(MATRICES[:50], BASES[2]),
    lambda: zolva.get_structure_constants(FIXED_BASES[1]),
]
CHILD_REFERENCES = [bits(call()) for call in CHILD_CALLS]


def child_status(which):
    """In the child: 0 when its call gives what the parent's did, 3 when not, 4 when it
    raised."""
    try:
        return 0 if bits(CHILD_CALLS[which]()) == CHILD_REFERENCES[which] else 3
    except BaseException:
        return 4


def reaped(child, call):
    """Waits for the child; reports a hang or an exit status other than 0."""
    deadline = time.monotonic() + HANG_SECONDS
    while True:
        pid, status = os.waitpid(child, os.WNOHANG)
        if pid == child:
            break
        if time.monotonic() > deadline:
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
            report("hang", call, f"the forked child did not exit within {HANG_SECONDS} s")
            return
        time.sleep(0.001)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        meaning = {3: "its call gave another result", 4: "its call raised",
                   5: "the interrupted call ended otherwise than alone"}.get(code, "")
        report("forked child failed", call, f"exit status {code} {meaning}")


def fork_now():
    with warnings.catch_warnings():
        # Python 3.12 warns of fork in a process with threads: the very case here.
        warnings.simplefilter("ignore", DeprecationWarning)
        return os.fork()


def run_fork_from_thread(inp, call):
    """Threads compute; the main thread forks meanwhile."""
    count = inp.n(1, 3)
    repeats = inp.n(1, 3)
    outcomes = [[] for _ in range(count)]
    started = threading.Barrier(count + 1)

    def work(position):
        started.wait()
        for _ in range(repeats):
            outcomes[position].append(outcome_of(call))

    threads = [threading.Thread(target=work, args=(k,), daemon=True) for k in range(count)]
    for thread in threads:
        thread.start()
    which = inp.n(0, len(CHILD_CALLS) - 1)
    started.wait()
    time.sleep(inp.pick([0, 0.0002, 0.001, 0.003, 0.01]))
    child = fork_now()
    if child == 0:  # pragma: no cover - the child
        os._exit(child_status(which))
    reaped(child, call)
    if joined(threads, call):
        for results in outcomes:
            for outcome in results:
                if outcome != call.reference:
                    differs(call, outcome, "while the process forked")


def run_fork_in_handler(inp, call):
    """A signal handler forks inside the call, on the call's thread."""
    parent = os.getpid()
    which = inp.n(0, len(CHILD_CALLS) - 1)
    TIMER.arm(inp, "fork")
    try:
        TIMER.start()
        outcome = outcome_of(call)
    finally:
        TIMER.action = None
        TIMER.stop()
    if os.getpid() != parent:  # pragma: no cover - the child, once its call ended
        expected = outcome == call.reference or (
            outcome[0] == "raised" and FORKED in outcome[2])
        os._exit(child_status(which) if expected else 5)
    if TIMER.child is not None:
        reaped(TIMER.child, call)
        TIMER.child = None
    if outcome != call.reference:
        differs(call, outcome, "in the parent of a fork by a signal handler")


# ---------------------------------------------------------------------------------------
# signals


class SignalStop(Exception):
    """What the signal handler raises when not KeyboardInterrupt."""


class Timer:
    """The handler of the timer signals: while armed it raises or forks. It stays installed,
    doing nothing unarmed: a signal that arrives as the timer is stopped would otherwise
    find no Python handler."""

    SIGNALS = {signal.ITIMER_PROF: signal.SIGPROF, signal.ITIMER_VIRTUAL: signal.SIGVTALRM}

    def __init__(self):
        self.action = None
        self.which = None
        self.raised = []  # the exceptions it raised, to be told apart from all others
        self.in_argument_code = False  # it ran inside a method of the fuzzer's own objects
        self.child = None
        for number in self.SIGNALS.values():
            signal.signal(number, self.handle)

    def handle(self, signum, frame):
        action = self.action
        if action is None:
            return
        if frame is not None and frame.f_code.co_filename == base.__file__:
            self.in_argument_code = True
        if action == "fork":
            self.action = None
            child = fork_now()
            if child != 0:
                self.child = child
            return
        error = action("planted by a signal handler")
        self.raised.append(error)
        raise error

    def arm(self, inp, action):
        """Draws the timer; start() starts it, inside the caller's try, since the handler
        may raise as soon as it runs."""
        self.raised = []
        self.in_argument_code = False
        self.which = inp.pick(list(self.SIGNALS))
        self.delay = inp.pick([1e-5, 1e-4, 5e-4, 2e-3, 1e-2])
        self.interval = inp.pick([0, self.delay, 1e-3]) if action != "fork" else 0
        self.action = action

    def start(self):
        signal.setitimer(self.which, self.delay, self.interval)

    def stop(self):
        # The caller has set self.action to None first: a plain store, with no point
        # before it where the handler could run and raise.
        signal.setitimer(self.which, 0)


TIMER = Timer()


def run_signals(inp, call, other):
    """The call under a timer whose handler raises; other threads may compute meanwhile."""
    action = inp.pick([KeyboardInterrupt, SignalStop])
    stop = threading.Event()
    threads = []
    if other is not None and inp.n(0, 1):
        def work():
            while not stop.is_set():
                outcome = outcome_of(other)
                if outcome != other.reference:
                    differs(other, outcome, "beside a call a signal handler interrupted")
                    return
        threads = [threading.Thread(target=work, daemon=True)]
        threads[0].start()
    TIMER.arm(inp, action)
    try:
        try:
            TIMER.start()
            result = call.function(*call.args, **call.kwargs)
        finally:
            TIMER.action = None
            TIMER.stop()
        outcome = ("returned", bits(result))
        del result
    except BaseException as caught:
        outcome = ("raised", type(caught), str(caught))
        # A handler that ran in a method of a hostile argument may change what the call
        # sees of it: then only an ordinary outcome is asked for.
        expected = outcome == call.reference or any(caught is e for e in TIMER.raised) or (
            TIMER.in_argument_code and not isinstance(caught, KeyboardInterrupt)
            and base.allowed_exception(call.name, call.args, caught))
        del caught
    else:
        expected = outcome == call.reference or TIMER.in_argument_code
    TIMER.raised = []
    stop.set()
    joined(threads, call)
    if not expected:
        differs(call, outcome, "under a signal handler")
    again = outcome_of(call)
    if again != call.reference:
        differs(call, again, "after a call a signal handler interrupted")


# ---------------------------------------------------------------------------------------


def TestOneInput(data):
    inp = base.Input(data)
    mode = inp.pick(MODES)
    kind = inp.n(0, 2 if mode == "threads" else 3)
    calls = [fuzzed_call(inp) if kind == 0 else heavy_call(inp) if kind <= 2 else long_call(inp)]
    if inp.n(0, 1):
        calls.append(heavy_call(inp))
    if base.VERBOSE:
        print(f"{mode}: {calls}", flush=True)
    counts_before = base.reference_counts(inp.watched)
    for call in calls:
        reference_outcome(call)
    if inp.mutated:
        # A hostile method changed an argument: the call is not the same call twice.
        calls = calls[1:]
        if not calls:
            return
    if mode == "threads":
        run_threads(inp, calls)
    elif mode == "fork":
        if inp.n(0, 1):
            run_fork_from_thread(inp, calls[0])
        else:
            run_fork_in_handler(inp, calls[0])
    else:
        run_signals(inp, calls[0], calls[1] if len(calls) > 1 else None)
    if base.VERBOSE:
        print("  -> done", flush=True)
    first = calls[0]
    base.check_inputs(inp, first.name, first.args, first.kwargs, mode)
    if inp.mutated:
        return
    counts_after = base.reference_counts(inp.watched)
    for position, (before, after) in enumerate(zip(counts_before, counts_after)):
        if before != after:
            report("reference count changed", first,
                   f"{base.describe(inp.watched[position])}: {before} -> {after} ({mode})")


def main():
    base.instrument(vars(base))
    base.instrument(globals())
    base.fuzz(TestOneInput)


if __name__ == "__main__":
    main()
