#pragma once
// What the graph window takes from the window that opens it: the document
// lines the graph button hands over, the counts per G, the data's name and
// the logger's status (for the report). The main window gives itself as
// this at start-up.
#include <string>
#include <vector>

#include "link/logger_status.h"

namespace dorv::viewer {

class GraphSource {
 public:
  virtual ~GraphSource() = default;
  // The handed-over lines: the first GraphLineCount() of GraphLines().
  virtual const std::vector<std::string>& GraphLines() const = 0;
  virtual int GraphLineCount() const = 0;
  // Raw counts per 1 G of the data.
  virtual int CountsPerG() const = 0;
  // The data's name (the logger's model and unit, or the file loaded).
  virtual const std::string& DataName() const = 0;
  virtual const link::LoggerStatus& Status() const = 0;
};

}  // namespace dorv::viewer
