#pragma once
// What the graph window takes from the window that opens it: the document
// and how many of its lines the graph button handed over, the counts per G,
// the data's name and the logger the data came from. The main window gives
// itself as this at start-up.
#include <string>

#include "core/line_store.h"
#include "link/recording.h"

namespace dorv::viewer {

class GraphSource {
 public:
  virtual ~GraphSource() = default;
  // The document, of which the graph button handed over the first
  // GraphLineCount() lines (the graph reads them as HandedOverLine gives
  // them).
  virtual const core::LineStore& GraphDocument() const = 0;
  virtual int GraphLineCount() const = 0;
  // Raw counts per 1 G of the data.
  virtual int CountsPerG() const = 0;
  // The data's name (the logger's model and unit, or the file loaded).
  virtual const std::string& DataName() const = 0;
  // The logger the data came from, as known when it came (nothing of it for
  // a file that does not say).
  virtual const link::RecordingLogger& DataLogger() const = 0;
};

}  // namespace dorv::viewer
