// What the C++ tests share: failure counting and tables as maps for lookups.
#pragma once

#include <cstdio>
#include <string>

#include "lie_algebra/coefficient_map.hpp"

namespace zolva::testing {

/// Failed expectations so far; the first 40 are printed.
inline int failures = 0;

inline void expect(bool ok, const std::string& what) {
    if (!ok && ++failures <= 40) std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

inline PairCoefficientMap as_map(const PairCoefficientList& list) {
    return PairCoefficientMap(list.begin(), list.end());
}

inline TripleCoefficientMap as_map(const TripleCoefficientList& list) {
    return TripleCoefficientMap(list.begin(), list.end());
}

}  // namespace zolva::testing
