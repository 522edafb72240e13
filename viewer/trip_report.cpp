/*
 * Draws a trip report of one recording and its analysis on a printer or into a PDF, on two pages.
 * A Page holds the canvas, the page size in dots and a pen position y; each Draw function starts
 * its section at p.y and leaves p.y below what it drew, so the order of the calls sets the order
 * on the page. DrawTripReport fills the first page with the header, shocks, histogram and
 * temperature, starts a new page, then draws the whole-recording chart and, for a burst, the
 * spectrum and the free falls. WriteTripReport runs it between BeginDoc and EndDoc of a PDF
 * printer.
 */
#include "viewer/trip_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/number_text.h"
#include "analysis/verdict.h"
#include "ui/pdf_printer.h"

namespace dorv::viewer {

namespace {

using analysis::NumberText;

// The shock table gets rows for at most this many events, the largest first; the rest are only
// counted.
constexpr int kMostEvents = 15;  // rows of the shock table

// The drawing state of one page: a pen moving down the page in dots.
struct Page {
  ui::TPrinter& printer;
  ui::TCanvas& c;
  // dpi is at least 1, so Pt never scales by zero. The margin is 40 points, and y, the top of the
  // next text, starts at the top margin.
  int dpi, width, height, margin, y;

  explicit Page(ui::TPrinter& p)
      : printer(p),
        c(p.Canvas()),
        dpi(std::max(1, p.DotsPerInch())),
        width(p.PageWidth()),
        height(p.PageHeight()),
        margin(Pt(40)),
        y(margin) {}
  // Points to dots at 72 points per inch, truncated: at 300 dpi, Pt(40) = 40 * 300 / 72 = 166.67,
  // so 166.
  int Pt(double points) const { return static_cast<int>(points * dpi / 72.0); }
  // Sets every font property on each call, so no size, weight or colour carries over from an
  // earlier section. The clear brush keeps a fill drawn before, such as the verdict band, visible
  // behind the text.
  void Text(int x, int top, const std::string& s, double points, ui::TColor color = ui::clBlack) {
    c.BrushClear = true;
    c.Font.Name = "Helvetica";
    c.Font.Height = Pt(points);
    c.Font.Bold = false;
    c.Font.Color = color;
    c.TextOut(x, top, s);
  }
  // Writes at the left margin and moves the pen down 1.45 times the font size: a 9-point line at
  // 72 dpi moves it Pt(13.05) = 13 dots.
  void Line(const std::string& s, double points = 9, ui::TColor color = ui::clBlack) {
    Text(margin, y, s, points, color);
    y += Pt(points * 1.45);
  }
  // Six points of space above, then a 12-point line.
  void Heading(const std::string& s) {
    y += Pt(6);
    Line(s, 12);
  }
  // The parameter width here is the pen width, not the page width.
  void Rule(int x0, int y0, int x1, int y1, ui::TColor color = ui::clBlack, int width = 1) {
    c.PenColor = color;
    c.PenWidth = width;
    c.DrawLine(x0, y0, x1, y1);
  }
  void Box(int l, int t, int r, int b) {
    Rule(l, t, r, t);
    Rule(r, t, r, b);
    Rule(r, b, l, b);
    Rule(l, b, l, t);
  }
  void Fill(int l, int t, int r, int b, ui::TColor color) {
    c.BrushColor = color;
    c.FillRect(l, t, r, b);
  }
};

// Uses precision 3 below 10 seconds and 1 from 10 seconds up.
std::string Seconds(double s) {
  return NumberText(s, s < 10 ? 3 : 1) + " s";
}

// "2024-01-02 03:04:05 +09:00": the time with its year and the PC's offset.
std::string When(link::LoggerMillis t, const files::UtcOffsetFn& offset) {
  std::string iso = files::IsoTime(t, offset);  // 2024-01-02T03:04:05.678+09:00
  // A text of at least 29 characters is rebuilt from three parts: its first ten characters (the
  // date), the twelve from position 11 (the time with its milliseconds), and everything from
  // position 23 (the offset), separated by spaces. A shorter text is returned as it came.
  if (iso.size() >= 29) iso = iso.substr(0, 10) + " " + iso.substr(11, 12) + " " + iso.substr(23);
  return iso;
}

void DrawHeader(Page& p, const link::Recording& r, const analysis::Analysis& a,
                const files::UtcOffsetFn& offset) {
  p.Line("DORV trip report", 18);
  p.y += p.Pt(4);
  // The verdict first, in a band of its colour.
  std::string verdict = "Verdict: no limits given";
  // Grey when the analysis has no verdict, green for a pass and red for a fail. Each failure
  // reason follows in red.
  ui::TColor band = ui::RGB(230, 230, 230);
  if (a.verdict.judged) {
    verdict = a.verdict.pass ? "Verdict: PASS" : "Verdict: FAIL";
    band = a.verdict.pass ? ui::RGB(200, 235, 200) : ui::RGB(250, 200, 200);
  }
  // The band is 20 points tall, its text sits 4 points below its top, and the pen moves past the
  // band plus 4 points.
  const int bandH = p.Pt(20);
  p.Fill(p.margin, p.y, p.width - p.margin, p.y + bandH, band);
  p.Text(p.margin + p.Pt(6), p.y + p.Pt(4), verdict, 13);
  p.y += bandH + p.Pt(4);
  for (auto& f : a.verdict.failures) p.Line("  " + analysis::ReasonText(f, offset), 9, ui::clRed);

  p.Heading("Logger and recording");
  const link::RecordingLogger& l = r.logger;
  // An empty logger field prints as "-".
  auto orDash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  p.Line("Logger: model " + orDash(l.model) + ", unit " + orDash(l.unitNumber) + ", serial " +
         orDash(l.usbSerial));
  if (r.origin == link::RecordingOrigin::kFile && !a.source.empty()) p.Line("File: " + a.source);
  // Either the recording's origin or the analysis can mark the data as a burst.
  std::string kind =
      r.origin == link::RecordingOrigin::kBurst || a.burst ? "5 ms burst" : "recording";
  p.Line("Kind: " + kind + (l.interval.empty() ? "" : ", record interval " + l.interval) +
         (a.countsPerG > 0 ? ", " + std::to_string(a.countsPerG) + " counts per G" : ""));
  // The time span prints only when firstTime is set, and lastTime is then read without its own
  // check.
  if (a.firstTime)
    p.Line("Records: " + std::to_string(a.records) + ", " + When(*a.firstTime, offset) + " to " +
           When(*a.lastTime, offset));
  else
    p.Line("Records: 0");
  if (a.clockOffsetS) {
    // The offset's text up to its remedy, which names the window's button in
    // Japanese; the base font gets the remedy in words.
    const double s = *a.clockOffsetS;
    std::string text = analysis::ClockOffsetText(s);
    // Keeps the text before the first ';'. Without a ';', find gives npos and the whole text
    // stays.
    text = text.substr(0, text.find(';'));
    const bool large = analysis::LargeClockOffset(s);
    p.Line("Clock: " + text, 9, large ? ui::clRed : ui::clBlack);
    if (large)
      p.Line("  the window's start-now recording mode (dorv start) sets it from the PC's clock", 9,
             ui::clRed);
  }
}

void DrawShocks(Page& p, const analysis::Analysis& a, const files::UtcOffsetFn& offset) {
  const analysis::ShockFigures& s = a.shock;
  p.Heading("Shocks");
  p.Line("Threshold " + NumberText(s.thresholdG) + " G, gap " + Seconds(s.gapS) + ": " +
         std::to_string(s.events.size()) + " events" +
         (s.peakG ? ", peak " + NumberText(*s.peakG) + " G at " + When(*s.peakTime, offset) : ""));
  if (s.events.empty()) return;
  // The table uses a copy sorted by peak G, largest first. stable_sort keeps equal peaks in their
  // data order, and the row numbers are ranks by size, not by time.
  std::vector<analysis::ShockEvent> events = s.events;
  std::stable_sort(events.begin(), events.end(),
                   [](auto& x, auto& y) { return x.peakG > y.peakG; });
  // The left edge of each of the seven cells, in points from the margin.
  const int cols[] = {0, 30, 210, 300, 370, 430, 490};
  auto row = [&](const std::vector<std::string>& cells, ui::TColor color = ui::clBlack) {
    for (size_t i = 0; i < cells.size(); ++i)
      p.Text(p.margin + p.Pt(cols[i]), p.y, cells[i], 8.5, color);
    p.y += p.Pt(12);
  };
  row({"#", "peak time", "peak G", "duration", "x G", "y G", "z G"}, ui::clGray);
  const int shown = std::min<int>(kMostEvents, static_cast<int>(events.size()));
  for (int i = 0; i < shown; ++i) {
    const auto& e = events[i];
    row({std::to_string(i + 1), When(e.peakTime, offset), NumberText(e.peakG),
         Seconds((e.end - e.start) / 1000.0), NumberText(e.xG), NumberText(e.yG),
         NumberText(e.zG)});
  }
  if (static_cast<int>(events.size()) > shown)
    p.Line("... and " + std::to_string(events.size() - shown) + " smaller events", 8.5, ui::clGray);
}

// The histogram as bars on a logarithmic count scale, so that the few
// records of a shock show beside the many at rest.
void DrawHistogram(Page& p, const analysis::Analysis& a) {
  const auto& bins = a.shock.histogram;
  p.Heading("Histogram of the vector sum (records per 0.5 G, log scale)");
  if (bins.empty()) {
    p.Line("no records");
    return;
  }
  const int left = p.margin + p.Pt(30), right = p.width - p.margin, top = p.y,
            bottom = p.y + p.Pt(110);
  // most starts at 1, so logMost is at least log10(2) and the bar heights never divide by zero.
  int most = 1;
  for (auto& b : bins) most = std::max(most, b.count);
  const double logMost = std::log10(most + 1.0);
  const double lowG = bins.front().fromG, highG = bins.back().toG;
  // A span of at least one bin width keeps a single-bin histogram from dividing by zero.
  const double span = std::max(highG - lowG, analysis::kHistogramBinG);
  auto x = [&](double g) { return left + static_cast<int>((g - lowG) / span * (right - left)); };
  for (auto& b : bins) {
    // A bar's height is log10(count + 1) / log10(most + 1) of the chart's 110 points. With most
    // 999, logMost is 3 and a bin of 9 gets a third of the height; an empty bin gets none.
    const int h = static_cast<int>(std::log10(b.count + 1.0) / logMost * (bottom - top));
    // Each bar is at least one dot wide and stops one dot short of the next bin.
    const int l = x(b.fromG), r = std::max(l + 1, x(b.toG) - 1);
    // A bin drawn red starts at or above the shock threshold.
    p.Fill(l, bottom - h, r, bottom, b.fromG >= a.shock.thresholdG ? ui::clRed : ui::clBlue);
  }
  p.Box(left, top, right, bottom);
  p.Text(p.margin, top, std::to_string(most), 7);
  p.Text(p.margin, bottom - p.Pt(8), "0", 7);
  // G marks under the axis, about ten of them.
  const double step = std::max(analysis::kHistogramBinG, std::ceil(span / 10 / 0.5) * 0.5);
  for (double g = std::ceil(lowG / step) * step; g <= highG + 1e-9; g += step) {
    p.Rule(x(g), bottom, x(g), bottom + p.Pt(3));
    p.Text(x(g) - p.Pt(4), bottom + p.Pt(4), NumberText(g, 1), 7);
  }
  p.Text(right - p.Pt(16), bottom + p.Pt(13), "G", 7);
  p.y = bottom + p.Pt(26);
}

void DrawTemperature(Page& p, const analysis::Analysis& a, const files::UtcOffsetFn& offset) {
  const analysis::TemperatureFigures& t = a.temperature;
  p.Heading("Temperature");
  // A missing minimum means no temperature at all; the other figures are read only when it is
  // present.
  if (!t.minC) {
    p.Line("no record carries a temperature");
    return;
  }
  p.Line("min " + NumberText(*t.minC, 2) + " C at " + When(t.minTime, offset) + ", max " +
         NumberText(*t.maxC, 2) + " C at " + When(t.maxTime, offset));
  p.Line("mean " + NumberText(*t.meanC, 2) + " C, MKT " + NumberText(*t.mktC, 2) +
         " C (activation energy " + NumberText(t.activationEnergyKjMol) + " kJ/mol)");
  if (!t.range) {
    p.Line("excursions: no temperature range given");
    return;
  }
  // An open side of the range prints empty, for instance ":8.00".
  const std::string low = t.range->lowC ? NumberText(*t.range->lowC, 2) : "";
  const std::string high = t.range->highC ? NumberText(*t.range->highC, 2) : "";
  double total = 0;
  for (auto& e : t.excursions) total += e.durationS;
  p.Line("range " + low + ":" + high + " C: " + std::to_string(t.excursions.size()) +
         " excursions, " + Seconds(total) + " in all");
  // At most eight excursions are listed, in the order the analysis gives them.
  const int shown = std::min<int>(8, static_cast<int>(t.excursions.size()));
  for (int i = 0; i < shown; ++i) {
    const auto& e = t.excursions[i];
    p.Line(std::string("  ") + analysis::KindName(e.kind) + " from " + When(e.start, offset) +
               ", " + Seconds(e.durationS) + ", extreme " + NumberText(e.extremeC, 2) + " C",
           8.5);
  }
  if (static_cast<int>(t.excursions.size()) > shown)
    p.Line("  ... and " + std::to_string(t.excursions.size() - shown) + " more", 8.5, ui::clGray);
}

// The whole recording: the vector sum (its least and largest in each column
// of the chart), the temperature on a scale of its own, and each event as a
// red mark on the time axis.
void DrawRecordingGraph(Page& p, const link::Recording& r, const analysis::Analysis& a,
                        const files::UtcOffsetFn& offset) {
  p.Heading("The whole recording: vector sum (blue, G), temperature (green, C), events (red)");
  if (r.samples.empty() || !a.firstTime) {
    p.Line("no records");
    return;
  }
  const int left = p.margin + p.Pt(30), right = p.width - p.margin - p.Pt(30), top = p.y,
            bottom = p.y + p.Pt(200);
  const double t0 = static_cast<double>(*a.firstTime);
  // The time span is at least 1 ms, so a recording with a single time does not divide by zero. x
  // also clamps every time into the chart.
  const double span = std::max(1.0, static_cast<double>(*a.lastTime) - t0);
  auto x = [&](double t) {
    return left + static_cast<int>(std::clamp((t - t0) / span, 0.0, 1.0) * (right - left));
  };
  // The G scale reaches 10% above the larger of the threshold and the peak, using 1 G when there
  // is no peak.
  double gMax = std::max(a.shock.thresholdG, a.shock.peakG.value_or(1.0)) * 1.1;
  auto yG = [&](double g) { return bottom - static_cast<int>(g / gMax * (bottom - top)); };
  const int columns = right - left + 1;
  // Each pixel column keeps the least and largest vector sum of its records. lo starts high and hi
  // low, so a column with no record has hi < lo and is skipped when drawing.
  std::vector<double> lo(columns, 1e300), hi(columns, -1e300);
  for (auto& s : r.samples) {
    // A record without counts per G has no vector sum and is left out.
    if (s.countsPerG < 1) continue;
    const int col = x(static_cast<double>(s.time)) - left;
    const double g = analysis::VectorSumG(s);
    lo[col] = std::min(lo[col], g);
    hi[col] = std::max(hi[col], g);
  }
  for (int i = 0; i < columns; ++i)
    if (hi[i] >= lo[i])
      p.Rule(left + i, yG(lo[i]), left + i, std::min(yG(hi[i]), yG(lo[i]) - 1), ui::clBlue);
  // The threshold.
  p.Rule(left, yG(a.shock.thresholdG), right, yG(a.shock.thresholdG), ui::clGray);
  p.Text(left + p.Pt(2), yG(a.shock.thresholdG) - p.Pt(9),
         "threshold " + NumberText(a.shock.thresholdG) + " G", 7, ui::clGray);
  // The temperature, scaled between its own extremes.
  if (a.temperature.minC) {
    // One degree of padding on each side keeps a constant temperature from dividing by zero.
    const double tLow = *a.temperature.minC - 1, tHigh = *a.temperature.maxC + 1;
    auto yT = [&](double c) {
      return bottom - static_cast<int>((c - tLow) / (tHigh - tLow) * (bottom - top));
    };
    int lastX = -1, lastY = 0;
    for (auto& s : r.samples) {
      if (!s.hasTemperature) continue;
      const int px = x(static_cast<double>(s.time)), py = yT(s.TemperatureC());
      // A segment is drawn, and the last point moved, only when the pixel changes. Records that
      // land on the same pixel collapse into one point.
      if (lastX >= 0 && (px != lastX || py != lastY)) p.Rule(lastX, lastY, px, py, ui::clGreen);
      if (lastX < 0 || px != lastX || py != lastY) lastX = px, lastY = py;
    }
    p.Text(right + p.Pt(3), top, NumberText(tHigh, 1), 7, ui::clGreen);
    p.Text(right + p.Pt(3), bottom - p.Pt(8), NumberText(tLow, 1), 7, ui::clGreen);
  }
  // The events on the time axis.
  for (auto& e : a.shock.events) {
    const int px = x(static_cast<double>(e.peakTime));
    p.Rule(px, bottom - p.Pt(8), px, bottom + p.Pt(6), ui::clRed, 3);
  }
  p.Box(left, top, right, bottom);
  p.Text(p.margin, top, NumberText(gMax, 1), 7);
  p.Text(p.margin, bottom - p.Pt(8), "0", 7);
  p.Text(left, bottom + p.Pt(8), When(*a.firstTime, offset), 7);
  const std::string end = When(*a.lastTime, offset);
  // TextWidth measures with the font the previous Text call set (7 points), which right-aligns the
  // end time with the chart's right edge.
  p.Text(right - p.c.TextWidth(end), bottom + p.Pt(8), end, 7);
  p.y = bottom + p.Pt(24);
}

// A burst's power spectral density of each axis on log-log axes.
void DrawSpectrum(Page& p, const analysis::Analysis& a) {
  const analysis::BurstSpectra& psd = *a.psd;
  p.Heading("Power spectral density (g^2/Hz against Hz, log-log): x red, y green, z blue");
  p.Line("Grms: x " + NumberText(psd.x.grms) + ", y " + NumberText(psd.y.grms) + ", z " +
         NumberText(psd.z.grms) + " G");
  // Only entries with a positive frequency and a positive value count, since both axes are
  // logarithmic.
  double fLow = 1e300, fHigh = 0, vLow = 1e300, vHigh = 0;
  for (const analysis::Spectrum* s : {&psd.x, &psd.y, &psd.z})
    for (size_t i = 0; i < s->frequencyHz.size(); ++i)
      if (s->frequencyHz[i] > 0 && s->g2PerHz[i] > 0) {
        fLow = std::min(fLow, s->frequencyHz[i]);
        fHigh = std::max(fHigh, s->frequencyHz[i]);
        vLow = std::min(vLow, s->g2PerHz[i]);
        vHigh = std::max(vHigh, s->g2PerHz[i]);
      }
  // Fewer than two distinct positive frequencies or values leave no span to scale.
  if (fHigh <= fLow || vHigh <= vLow) {
    p.Line("the spectrum is flat zero");
    return;
  }
  // The axes are widened to whole decades, for example 3 Hz to 400 Hz becomes 10^0 to 10^3.
  // Because fHigh > fLow, lf1 is always greater than lf0.
  const double lf0 = std::floor(std::log10(fLow)), lf1 = std::ceil(std::log10(fHigh));
  const double lv0 = std::floor(std::log10(vLow)), lv1 = std::ceil(std::log10(vHigh));
  const int left = p.margin + p.Pt(40), right = p.width - p.margin, top = p.y,
            bottom = p.y + p.Pt(220);
  auto x = [&](double f) {
    return left + static_cast<int>((std::log10(f) - lf0) / (lf1 - lf0) * (right - left));
  };
  auto y = [&](double v) {
    return bottom - static_cast<int>((std::log10(v) - lv0) / (lv1 - lv0) * (bottom - top));
  };
  // A decade's grid line and label.
  for (double d = lf0; d <= lf1; ++d) {
    const int px = x(std::pow(10, d));
    p.Rule(px, top, px, bottom, ui::clSilver);
    p.Text(px - p.Pt(6), bottom + p.Pt(3), NumberText(std::pow(10, d), 3), 7);
  }
  for (double d = lv0; d <= lv1; ++d) {
    const int py = y(std::pow(10, d));
    p.Rule(left, py, right, py, ui::clSilver);
    char label[16];
    // Each value gridline is labelled with its decade's exponent, for example "1e-3".
    std::snprintf(label, sizeof label, "1e%d", static_cast<int>(d));
    p.Text(p.margin, py - p.Pt(4), label, 7);
  }
  const std::pair<const analysis::Spectrum*, ui::TColor> axes[] = {
      {&psd.x, ui::clRed}, {&psd.y, ui::clGreen}, {&psd.z, ui::clBlue}};
  for (auto& [s, color] : axes) {
    // Each axis is one polyline through its positive points. A skipped point is bridged by joining
    // its neighbours.
    bool first = true;
    int lastX = 0, lastY = 0;
    for (size_t i = 0; i < s->frequencyHz.size(); ++i) {
      if (s->frequencyHz[i] <= 0 || s->g2PerHz[i] <= 0) continue;
      const int px = x(s->frequencyHz[i]), py = y(s->g2PerHz[i]);
      if (!first) p.Rule(lastX, lastY, px, py, color);
      first = false;
      lastX = px, lastY = py;
    }
  }
  p.Box(left, top, right, bottom);
  p.Text(right - p.Pt(14), bottom + p.Pt(12), "Hz", 7);
  p.y = bottom + p.Pt(24);
}

void DrawFreeFalls(Page& p, const analysis::Analysis& a, const files::UtcOffsetFn& offset) {
  p.Heading("Free falls (vector sum under " + NumberText(analysis::kFreeFallBelowG) + " G for " +
            std::to_string(analysis::kFreeFallMinMs) + " ms or more)");
  if (a.freeFalls.empty()) p.Line("none");
  for (auto& f : a.freeFalls)
    p.Line("  " + When(f.start, offset) + ", " + Seconds(f.durationS) + ", about " +
               NumberText(f.heightM, 2) + " m",
           8.5);
}

}  // namespace

void DrawTripReport(ui::TPrinter& printer, const link::Recording& recording,
                    const analysis::Analysis& analysis, const files::UtcOffsetFn& offset) {
  {
    Page p(printer);
    DrawHeader(p, recording, analysis, offset);
    DrawShocks(p, analysis, offset);
    DrawHistogram(p, analysis);
    DrawTemperature(p, analysis, offset);
  }
  printer.NewPage();
  Page p(printer);
  DrawRecordingGraph(p, recording, analysis, offset);
  if (analysis.burst) {
    // The spectrum is drawn only for a burst that has spectra; free falls are listed for every
    // burst.
    if (analysis.psd) DrawSpectrum(p, analysis);
    DrawFreeFalls(p, analysis, offset);
  }
}

void WriteTripReport(const std::string& path, const link::Recording& recording,
                     const analysis::Analysis& analysis, const files::UtcOffsetFn& offset) {
  ui::TPdfPrinter pdf(path);
  // All drawing happens between BeginDoc and EndDoc of the same PDF printer.
  pdf.BeginDoc();
  DrawTripReport(pdf, recording, analysis, offset);
  pdf.EndDoc();
}

}  // namespace dorv::viewer
