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
    batch = 1 if first >= BATCH_SECONDS else max(1, int(BATCH_SECONDS / max(first, 1e-7)))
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


def memory_probe(*case):
    """Seconds, peak and rise of ru_maxrss of one zolva call in a fresh interpreter."""
    completed = subprocess.run(
        [sys.executable, os.path.join(HERE, "memory_probe.py"), *map(str, case)],
        capture_output=True, text=True, check=False)
    if completed.returncode != 0:
        return {"error": completed.stderr.strip()[-2000:]}
    return json.loads(completed.stdout.strip().splitlines()[-1])
