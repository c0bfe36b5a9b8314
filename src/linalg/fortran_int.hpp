// Sizes as the INTEGER arguments of BLAS and LAPACK (LP64: 32 bits).
#pragma once

#include <climits>
#include <cstddef>
#include <string>

#include "base/error.hpp"

namespace zolva {

/// `value` as a 32-bit Fortran INTEGER, or Error("size overflow ...") naming the argument.
inline int to_fortran_int(std::size_t value, const char* routine, const char* name) {
    if (value > static_cast<std::size_t>(INT_MAX)) {
        throw Error(std::string("size overflow: ") + routine + " " + name + " = " +
                    std::to_string(value) + " does not fit in a 32-bit Fortran integer");
    }
    return static_cast<int>(value);
}

}  // namespace zolva
