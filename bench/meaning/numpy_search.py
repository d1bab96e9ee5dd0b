"""The peer of search by meaning: numpy's brute-force exact scoring of the
signed-byte matrix the driver wrote (each row's dot product with the query
times its scale / 127), in blocks of 65,536 rows, and the best 1,000 picked.
Prints the median milliseconds of RUNS searches after one warm-up.

    python3 numpy_search.py DIR RUNS"""

import os
import sys
import time

import numpy as np

folder, runs = sys.argv[1], int(sys.argv[2])
matrix = np.fromfile(os.path.join(folder, "vectors.i8"), dtype=np.int8).reshape(-1, 384)
scales = np.fromfile(os.path.join(folder, "scales.f32"), dtype=np.float32)
query = np.fromfile(os.path.join(folder, "query.f32"), dtype=np.float32)


def search():
    scores = np.empty(len(matrix), dtype=np.float32)
    for start in range(0, len(matrix), 65536):
        block = matrix[start:start + 65536]
        scores[start:start + len(block)] = block.astype(np.float32) @ query
    scores *= scales / np.float32(127)
    best = np.argpartition(-scores, 1000)[:1000]
    return best[np.argsort(-scores[best])]


search()
times = []
for _ in range(runs):
    start = time.perf_counter()
    best = search()
    times.append((time.perf_counter() - start) * 1000)
times.sort()
print("%.3f" % times[(len(times) - 1) // 2])
