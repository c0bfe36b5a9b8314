// The one exception type of the core: a message and the place that raised it.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace zolva {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message,
                   std::source_location where = std::source_location::current())
        : std::runtime_error(message), where_(where) {}

    const std::source_location& where() const noexcept { return where_; }

private:
    std::source_location where_;
};

}  // namespace zolva
