"""Timing by repeated calls, and memory by one call in a fresh process."""

import gc
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# (most samples, seconds after which no new sample is started) per kind of implementation.
ZOLVA = (15, 5.0)
VECTORIZED = (9, 8.0)
PLAIN = (3, 6.0)
# Calls faster than this are timed in batches, the batch time divided by its size.
BATCH_SECONDS = 0.02


def median_seconds(call, policy):
    """Median seconds per call, and the samples. Returns the last result too."""
    most, budget = policy
    gc.collect()
    start = time.perf_counter()
    result = call()
    first = time.perf_counter() - start
    batch = _batch_size(first)
    samples = [first] if batch == 1 else []
    total = first
    while len(samples) < most and (total < budget or not samples):
        result = None
        gc.collect()
        start = time.perf_counter()
        for _ in range(batch):
            result = call()
        elapsed = time.perf_counter() - start
        samples.append(elapsed / batch)
        total += elapsed
    return {"median_s": statistics.median(samples), "samples_s": samples,
            "calls_per_sample": batch}, result


def _batch_size(first):
    return 1 if first >= BATCH_SECONDS else max(1, int(BATCH_SECONDS / max(first, 1e-7)))


def interleaved_medians(calls, policy):
    """median_seconds of several calls whose samples alternate, so that a change in the
    machine's load falls on all of them alike. {name: (timing, last result)}.

    No call's result outlives its own batch: results held across the other calls' batches
    would shape the heap that those calls allocate from, and the call whose results fall at
    the top of the heap would pay for every trim and fresh page alone. The results returned
    come from one more call of each, after the timing."""
    most, budget = policy
    batches, samples = {}, {name: [] for name in calls}
    for name, call in calls.items():
        call()  # the first call may pay for imports and caches: the batch is sized on the second
        gc.collect()
        start = time.perf_counter()
        call()
        batches[name] = _batch_size(time.perf_counter() - start)
    rounds, total = 0, 0.0
    while rounds < most and (total < budget * len(calls) or rounds == 0):
        for name, call in calls.items():
            result = None
            gc.collect()
            start = time.perf_counter()
            for _ in range(batches[name]):
                result = call()
            elapsed = time.perf_counter() - start
            result = None
            samples[name].append(elapsed / batches[name])
            total += elapsed
        rounds += 1
    results = {name: call() for name, call in calls.items()}
    return {name: ({"median_s": statistics.median(samples[name]), "samples_s": samples[name],
                    "calls_per_sample": batches[name]}, results[name]) for name in calls}


def memory_probe(*case):
    """Seconds, peak and rise of ru_maxrss of one zolva call in a fresh interpreter."""
    completed = subprocess.run(
        [sys.executable, os.path.join(HERE, "memory_probe.py"), *map(str, case)],
        capture_output=True, text=True, check=False)
    if completed.returncode != 0:
        return {"error": completed.stderr.strip()[-2000:]}
    return json.loads(completed.stdout.strip().splitlines()[-1])
