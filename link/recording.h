#pragma once
// The recording as data: typed samples and what is known of the logger that
// recorded them. A download, a burst and a loaded file become a recording
// once; the legacy CSV, the export, the graph, the statistics and the
// analysis read it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorv::link {

// A time on the logger's clock, which knows no time zone and no summer time:
// milliseconds since 1970-01-01 00:00:00.000 of that clock's civil calendar.
using LoggerMillis = std::int64_t;

// One sample as the logger measured it.
struct Sample {
  LoggerMillis time = 0;
  int x = 0, y = 0, z = 0;  // raw counts; countsPerG of them make 1 G
  int countsPerG = 1;
  int temperatureTenths = 0;    // tenths of a degree Celsius
  bool hasTemperature = false;  // false when the line's field is not a number
  // The temperature exactly as written, for what prints or sums it again:
  // its digits as one number, how many of them follow the point, and its
  // sign apart, so that "-0.0" (just below zero) stays itself. "-4.25" is
  // 425, 2 and negative; its temperatureTenths are -42 (cut toward zero).
  // SetTemperatureTenths fills both forms from tenths.
  int temperatureDigits = 0;
  int temperatureDecimals = 1;
  bool temperatureNegative = false;
  int extra = 0;  // the record's extra value, when hasExtra
  bool hasExtra = false;
  bool irregular = false;  // its time does not advance, or its fraction is out of range

  double XG() const { return static_cast<double>(x) / countsPerG; }
  double YG() const { return static_cast<double>(y) / countsPerG; }
  double ZG() const { return static_cast<double>(z) / countsPerG; }
  double TemperatureC() const { return temperatureTenths / 10.0; }
  double TemperatureExactC() const;
  void SetTemperatureTenths(int tenths);
  bool operator==(const Sample&) const = default;
};

inline double Sample::TemperatureExactC() const {
  // One division by an exact power of ten: the nearest double to the
  // decimal written, as reading its text would give.
  double scale = 1;
  for (int k = 0; k < temperatureDecimals; ++k) scale *= 10;
  const double v = temperatureDigits / scale;
  return temperatureNegative ? -v : v;
}

inline void Sample::SetTemperatureTenths(int tenths) {
  temperatureTenths = tenths;
  temperatureNegative = tenths < 0;
  temperatureDigits = tenths < 0 ? -tenths : tenths;
  temperatureDecimals = 1;
  hasTemperature = true;
}

// Where a recording came from.
enum class RecordingOrigin { kDownload, kBurst, kFile };

// The logger behind a recording and its settings at download; texts are
// UTF-8, empty when unknown (a loaded file says only what it holds).
struct RecordingLogger {
  std::string model;                 // model code
  std::string unitNumber;            // unit number
  std::string usbSerial;             // serial number of the logger's USB converter
  std::string interval;              // record interval, as the logger names it ("1sec", "30min")
  std::string threshold;             // threshold setting code
  std::optional<double> thresholdG;  // the threshold in G, when known
  // The logger's clock less the PC's local time in seconds, when a time
  // request measured it (positive: the logger is ahead).
  std::optional<double> clockOffsetS;
  bool operator==(const RecordingLogger&) const = default;
};

struct Recording {
  RecordingOrigin origin = RecordingOrigin::kFile;
  // The data's name as the window gives it: the file's path, or the model
  // code and unit number of the logger it was downloaded from.
  std::string source;
  RecordingLogger logger;
  int startYear = 0;  // the header's "Start Year=", 0 when it has none
  // The counts per G the samples carry: the header's " @1G=", else the one
  // the reader was given (the window's divisor), 0 when neither has one.
  int countsPerG = 0;
  std::vector<Sample> samples;
  // The document line (from 0) each sample was read from.
  std::vector<int> sampleLines;
  int skippedLines = 0;  // lines that were neither a header, a marker nor data
  // Data lines whose year is not four digits (the logger's year was no year
  // of four digits, or ran past 9999): no sample can be dated from them.
  int undatedLines = 0;
  int firstUndatedLine = -1;  // the document line (from 0) of the first
  // A burst's start, from its "Start Time=" line: its samples' times count
  // from it. Nothing for a download or a burst document without that line.
  std::optional<LoggerMillis> burstStart;
  bool operator==(const Recording&) const = default;
};

}  // namespace dorv::link
