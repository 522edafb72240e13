#pragma once
// The one reader of the document's data lines. A download's document, a
// burst's and a loaded legacy CSV file are lines of text (cp932): a "Start"
// line, a column header, then one data line per sample, with marker lines
// before irregular records. Everything that needs the samples (the export,
// the graph, the statistics, the command line) reads them here, once, as a
// recording of typed samples.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_store.h"
#include "link/recording.h"

namespace dorv::link {

// The first line of a download ("Start Year=2015 @1G=10") or of a burst
// ("Start Time=2015/03/04 05:06:07 @1G=10").
struct DocumentHead {
  bool present = false;  // the line begins with "Start"
  int startYear = 0;     // the number after "Start Year=", 0 when none
  // A burst's start, the PC's time after "Start Time=" to the second, when
  // it is one.
  std::optional<LoggerMillis> burstStart;
  // The number after "@1G=" as written, and where its "@" stands.
  std::optional<int> countsPerG;
  size_t countsPerGAt = std::string_view::npos;
};
DocumentHead ReadDocumentHead(std::string_view firstLine);

// Why a line is no data line.
enum class DataLineFault : std::uint8_t {
  kNone,
  kLayout,        // not "yyyy/mm/dd hh:mm:ss.fff,x,y,z,t" at all
  kNotANumber,    // a date, time or axis field that is not a number
  kOutOfRange,    // a month, day, hour or minute that does not exist
  kTooFewValues,  // fewer than four values after the time
  kYear,          // a data line but for its year, which is not four digits
};

// One line read as a data line: "yyyy/mm/dd hh:mm:ss.ccd,x,y,z,t[,e]" as
// the record decoder writes it (centiseconds and a millisecond digit; the
// centiseconds may have three digits, 100 and more, which carry into the
// seconds and mark the sample irregular), or a burst's line (milliseconds,
// seconds counting on past 59 from the start's minute, three digits from
// 100 s on). A first byte 0x81 is the decoder's mark of a
// record whose time does not advance: the sample is irregular and the year's
// first digit, which the mark replaced, is taken from `yearBefore`. A
// temperature that is not a number leaves the sample without one; a fifth
// value that is not a number leaves it without its extra value.
struct DataLine {
  DataLineFault fault = DataLineFault::kNone;
  Sample sample;
  long long year = 0;  // the sample's year (restored for a marked line)
};
DataLine ReadDataLine(std::string_view line, long long yearBefore, int countsPerG);

// The document: the head's start year and counts per G (`countsPerG` when
// the head has none), a sample for every data line, and the count of lines
// that are neither the head, a column header, a marker nor blank. The first
// marked line of a document takes its year from the start year (2000 when
// there is none). A burst's lines count their seconds from the start's
// minute: with the start's second from its "Start Time=" line, each sample
// gets its real time (start plus 5 ms per row); without that line they are
// read as written. Only the first `lineCount` lines are read when fewer.
Recording ReadRecording(const core::LineStore& lines, int countsPerG, size_t lineCount = SIZE_MAX);
Recording ReadRecording(const std::vector<std::string>& lines, int countsPerG,
                        size_t lineCount = SIZE_MAX);

// The temperature of a sample as written: "23.4", "-0.5", "-0.0", "-4.25".
std::string TemperatureText(const Sample& sample);
// The same, appended to out.
void AppendTemperatureText(std::string& out, const Sample& sample);

// Reads a temperature as the document and the export write it (" 23.4",
// "-0.5", "-4.25": an optional minus sign, digits, and a point with digits
// after it or no point; at most nine digits in all) into the sample; false,
// and the sample unchanged, for any other text.
bool ReadTemperatureText(std::string_view text, Sample& sample);

// Why the graph cannot take a line that is no data line, as the toolkit's
// conversion error says it: the first of the day, second, millisecond,
// minute and hour texts that is not a number (the order the graph has always
// read them in), or else the whole line.
std::string DataLineFaultMessage(std::string_view line);

}  // namespace dorv::link
