#pragma once
#include <stdexcept>
#include <string>

namespace dorv::analysis {

// What the analysis cannot work with: an option out of its range, a limits
// file that is not what it should be, a clock text that is no time. The
// message says what and where, for a person.
class AnalysisError : public std::runtime_error {
 public:
  explicit AnalysisError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace dorv::analysis
