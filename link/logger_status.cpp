/*
 * Keeps the logger status and passes its changes on. ShownNumber holds a display text together
 * with its integer value, and RecordingLoggerOf copies the status into a recording's logger.
 * LoggerSession owns the status and the exchange state, and it calls registered observers after a
 * real status change and after each exchange ends.
 */
#include "link/logger_status.h"

#include "core/text.h"

namespace dorv::link {

ShownNumber ShownNumber::Of(const std::string& text) {
  ShownNumber n{text, std::nullopt};
  int v = 0;
  if (core::TryStrToInt(core::Trim(text), v)) n.value = v;
  return n;
}

RecordingLogger RecordingLoggerOf(const LoggerStatus& status) {
  RecordingLogger logger;
  logger.model = status.model;
  logger.unitNumber = status.unit.text;
  // The serial is copied only while connected, so it stays empty otherwise.
  if (status.connected) logger.usbSerial = status.usbSerial;
  logger.interval = status.interval;
  logger.threshold = status.threshold.text;
  logger.thresholdG = ThresholdInG(status.threshold.text, status.countsPerG);
  logger.clockOffsetS = status.clockOffsetS;
  return logger;
}

std::optional<double> ThresholdInG(const std::string& code, int countsPerG) {
  const ShownNumber n = ShownNumber::Of(code);
  // Code "25" at 10 counts per G gives 2.5; counts below 1 give nothing rather than a division by
  // zero.
  if (!n.value || countsPerG < 1) return std::nullopt;
  return static_cast<double>(*n.value) / countsPerG;
}

void LoggerSession::Update(const std::function<void(LoggerStatus&)>& change) {
  LoggerStatus before = status_;
  change(status_);
  // The defaulted == compares every field, so a change that alters nothing notifies no one.
  if (status_ == before) return;
  // Copies: an observer may add or remove observers.
  auto observers = statusObservers_;
  for (auto& [id, fn] : observers) fn(status_);
}

void LoggerSession::ExchangeEnded(const ExchangeOutcome& outcome) {
  running_ = false;
  ++ended_;
  last_ = outcome;
  auto observers = endObservers_;
  for (auto& [id, fn] : observers) fn(last_);
}

int LoggerSession::OnStatusChange(StatusFn fn) {
  // Both kinds share one id counter, so Remove can erase an id from both maps without knowing its
  // kind.
  statusObservers_[nextId_] = std::move(fn);
  return nextId_++;
}

int LoggerSession::OnExchangeEnd(EndFn fn) {
  endObservers_[nextId_] = std::move(fn);
  return nextId_++;
}

void LoggerSession::Remove(int id) {
  statusObservers_.erase(id);
  endObservers_.erase(id);
}

}  // namespace dorv::link
