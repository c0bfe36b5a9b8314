// The hook through which a long computation can be abandoned.
#pragma once

#include <functional>

namespace zolva {

/// Called between blocks of work; it throws to abandon the computation. Everything the
/// computation holds is released as the exception unwinds.
using CancellationCheck = std::function<void()>;

}  // namespace zolva
