#pragma once
// An error for the operator whose text is kept whole: what() of a standard
// exception ends at the first NUL byte, and a text taken from a file (a
// value line of the configuration file) may hold one.

#include <stdexcept>
#include <string>

namespace velmora {

class OperatorError : public std::runtime_error {
public:
    explicit OperatorError(const std::string& text) : std::runtime_error(text), text_(text) {}
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

}  // namespace velmora
