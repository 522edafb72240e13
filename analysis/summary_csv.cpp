/*
 * Writes the one-line header and one row per analysis for the summary CSV. SummaryCsvRow emits the
 * fields in the header's order, passes the two free-text fields through Field for quoting, and
 * leaves a figure the analysis lacks as an empty field.
 */
#include "analysis/summary_csv.h"

#include "analysis/number_text.h"
#include "base/civil_time.h"
#include "files/export_csv.h"

namespace dorv::analysis {

namespace {

std::string Field(const std::string& s) {
  // A text is quoted only when it holds a comma, quote, CR or LF. Inner quotes are doubled, so a"b
  // becomes "a""b".
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Figure(const std::optional<double>& v, int decimals) {
  return v ? NumberText(*v, decimals) : std::string();
}

}  // namespace

std::string SummaryCsvHeader() {
  return "file,serial,first_time,last_time,records,peak_g,events,min_c,max_c,mkt_c,verdict";
}

std::string SummaryCsvRow(const Analysis& a, const files::UtcOffsetFn& offset) {
  const auto time = [&](const std::optional<link::LoggerMillis>& t) {
    return t ? files::IsoTime(*t, offset) : std::string();
  };
  std::string row = Field(a.source);
  row += "," + Field(a.logger.usbSerial);
  row += "," + time(a.firstTime);
  row += "," + time(a.lastTime);
  row += "," + std::to_string(a.records);
  row += "," + Figure(a.shock.peakG, 3);
  row += "," + std::to_string(a.shock.events.size());
  row += "," + Figure(a.temperature.minC, 2);
  row += "," + Figure(a.temperature.maxC, 2);
  row += "," + Figure(a.temperature.mktC, 2);
  // The verdict field is empty when nothing was judged, and otherwise pass or fail.
  row += "," + std::string(!a.verdict.judged ? "" : a.verdict.pass ? "pass" : "fail");
  return row;
}

}  // namespace dorv::analysis
