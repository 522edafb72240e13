#pragma once
// Times on the logger's clock as civil dates and ISO 8601 texts.
#include <string>

#include "files/export_csv.h"  // UtcOffsetFn
#include "link/recording.h"

namespace dorv::analysis {

struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

link::LoggerMillis MillisFromCivil(const CivilTime& c);
CivilTime CivilFromMillis(link::LoggerMillis t);

// "2024-01-02T03:04:05.678+09:00", as the export writes its times: the
// logger's clock read as the PC's local time, with the offset that `offset`
// gives for that local time.
std::string IsoTime(link::LoggerMillis t, const files::UtcOffsetFn& offset);

}  // namespace dorv::analysis
