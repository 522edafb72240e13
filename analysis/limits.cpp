/*
 * Parses a limits file as JSON that must be an object of known numeric keys. Each key is written
 * into its optional field through a table of field pointers, and the fields are then
 * cross-checked. Every failure is an AnalysisError led by the file's name. LoadLimits reads the
 * file as lines and rejoins them before parsing.
 */
#include "analysis/limits.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "analysis/analysis_error.h"
#include "analysis/number_text.h"
#include "files/csv_file.h"

namespace dorv::analysis {

std::optional<TemperatureRange> Limits::Range() const {
  // With neither side set there is no range, so excursions have nothing to be measured against.
  if (!minTemperatureC && !maxTemperatureC) return std::nullopt;
  return TemperatureRange{minTemperatureC, maxTemperatureC};
}

Limits ParseLimits(std::string_view text, const std::string& name) {
  const auto fail = [&](const std::string& why) -> AnalysisError {
    return AnalysisError("limits file " + name + ": " + why);
  };
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's message without its "[json.exception...]" tag.
    std::string why = e.what();
    // The leading "[...] " tag is dropped only when the message starts with "["; otherwise the
    // message is kept whole.
    if (const size_t tag = why.find("] "); why.starts_with("[") && tag != std::string::npos)
      why.erase(0, tag + 2);
    throw fail("not valid JSON (" + why + ")");
  }
  if (!j.is_object())
    throw fail("expected a JSON object such as {\"max_shock_g\": 5, \"max_temperature_c\": 8}");

  Limits l;
  // The loop below finds, checks and stores each value through this one table.
  const std::vector<std::pair<const char*, std::optional<double>*>> keys = {
      {"max_shock_g", &l.maxShockG},
      {"min_temperature_c", &l.minTemperatureC},
      {"max_temperature_c", &l.maxTemperatureC},
      {"max_excursion_s", &l.maxExcursionS},
      {"max_mkt_c", &l.maxMktC},
  };
  for (const auto& [key, value] : j.items()) {
    auto it = keys.begin();
    while (it != keys.end() && key != it->first) ++it;
    if (it == keys.end()) {
      std::string known;
      for (const auto& k : keys) known += std::string(known.empty() ? "" : ", ") + k.first;
      throw fail("unknown key \"" + key + "\" (the keys are " + known + ")");
    }
    // Booleans, strings and null are rejected. Integers are accepted and read as doubles.
    if (!value.is_number() || !std::isfinite(value.get<double>()))
      throw fail("\"" + key + "\" must be a number, not " + value.dump());
    *it->second = value.get<double>();
  }
  // 0 and negative shock limits are rejected.
  if (l.maxShockG && !(*l.maxShockG > 0))
    throw fail("\"max_shock_g\" must be above 0 G, not " + NumberText(*l.maxShockG));
  if (l.maxExcursionS && *l.maxExcursionS < 0)
    throw fail("\"max_excursion_s\" must be 0 s or more, not " + NumberText(*l.maxExcursionS));
  // Equal minimum and maximum pass: a range of one temperature.
  if (l.minTemperatureC && l.maxTemperatureC && *l.minTemperatureC > *l.maxTemperatureC)
    throw fail("\"min_temperature_c\" (" + NumberText(*l.minTemperatureC) +
               ") is above \"max_temperature_c\" (" + NumberText(*l.maxTemperatureC) + ")");
  // This is checked after all keys are read, because JSON objects may list keys in any order.
  if (l.maxExcursionS && !l.Range())
    throw fail(
        "\"max_excursion_s\" needs \"min_temperature_c\" or \"max_temperature_c\" to measure "
        "excursions against");
  return l;
}

Limits LoadLimits(const std::string& path) {
  std::vector<std::string> lines;
  try {
    lines = files::LoadLines(path);
  } catch (const std::exception& e) {
    throw AnalysisError(std::string("limits file: ") + e.what());
  }
  std::string text;
  // The lines are rejoined with newlines, so JSON spread over several lines parses as in the file.
  for (const std::string& line : lines) text += line + '\n';
  return ParseLimits(text, path);
}

}  // namespace dorv::analysis
