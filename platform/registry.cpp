/*
 * Holds the process-wide port restriction behind a mutex, answers questions about a port by
 * reading any Registry, and implements MemoryRegistry over a map sorted by key path, so that every
 * key below a path sits in one run starting at lower_bound(path + "\\"). FillRegistry writes a
 * device list into such a map: the serial-port map, the registered ports and one device key per
 * identity. IdentityOfPort and IsRegisteredPort read those keys back. The rest classifies
 * identities and derives COM numbers from serial numbers.
 */
#include "platform/registry.h"

#include <algorithm>
#include <mutex>

namespace dorv::platform {

namespace {
std::mutex restrictMutex;
std::string restrictedPort;  // empty: every port
}  // namespace

void RestrictSerialDevices(const std::string& port) {
  std::lock_guard<std::mutex> lock(restrictMutex);
  restrictedPort = port;
}

std::string RestrictedSerialDevice() {
  std::lock_guard<std::mutex> lock(restrictMutex);
  return restrictedPort;
}

void KeepRestrictedSerialDevices(std::vector<SerialDeviceInfo>& devices) {
  // One copy of the restriction, so that the whole filter uses a single value even while another
  // thread changes it.
  const std::string only = RestrictedSerialDevice();
  if (!only.empty())
    std::erase_if(devices,
                  [&](const SerialDeviceInfo& d) { return !SerialDeviceMatches(d, only); });
}

std::string DeviceKeyPath(const std::string& identity) {
  // For example, "VID_0403+PID_6001+DORV0001A" gives
  // "SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+DORV0001A\0000\Device Parameters":
  // the bus key ends in a backslash and the suffix begins with one.
  return std::string(kFtdiBusKey) + identity + kDeviceParameters;
}

bool IsRegisteredPort(Registry& registry, const std::string& portName) {
  // A missing key means no registrations, so the port counts as found over USB.
  if (!registry.OpenKeyReadOnly(kRegisteredPortsKey)) return false;
  auto names = registry.GetValueNames();
  bool registered = std::find(names.begin(), names.end(), portName) != names.end();
  registry.CloseKey();
  return registered;
}

std::string IdentityOfPort(Registry& registry, const std::string& portName) {
  std::string bus = kFtdiBusKey;
  bus.pop_back();  // the trailing backslash
  // MemoryRegistry appends its own backslash to find subkeys, so the path must not end in one.
  if (portName.empty() || !registry.OpenKeyReadOnly(bus)) return {};
  const std::vector<std::string> identities = registry.GetSubKeyNames();
  // The bus key is closed before the loop because only one key is open at a time and each
  // identity's key is opened in turn.
  registry.CloseKey();
  std::string loggerKey;
  for (const std::string& identity : identities) {
    if (!registry.OpenKeyReadOnly(DeviceKeyPath(identity))) continue;
    const bool names = registry.ReadString("PortName") == portName;
    registry.CloseKey();
    if (!names) continue;
    // A converter's own key wins over the logger's alias, which FillRegistry adds for any DORV
    // logger; the alias is returned only when no other key names the port.
    if (identity != kLoggerIdentity) return identity;
    loggerKey = identity;
  }
  return loggerKey;
}

bool MemoryRegistry::OpenKeyReadOnly(const std::string& path) {
  // Cleared first, so a failed open leaves no key open.
  open_ = nullptr;
  openPath_.clear();
  auto it = keys_.find(path);
  if (it != keys_.end()) {
    open_ = &it->second;
  } else {
    // A key with no values of its own exists when keys lie below it.
    auto below = keys_.lower_bound(path + "\\");
    // rfind(prefix, 0) tests for a prefix; the trailing backslash keeps "A\BC" from counting as
    // below "A\B".
    if (below == keys_.end() || below->first.rfind(path + "\\", 0) != 0) return false;
    // Static, so open_ stays valid after this call returns.
    static const Values kNoValues;
    open_ = &kNoValues;
  }
  openPath_ = path;
  return true;
}

std::vector<std::string> MemoryRegistry::GetSubKeyNames() {
  std::vector<std::string> names;
  if (!open_) return names;
  const std::string prefix = openPath_ + "\\";
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.rfind(prefix, 0) == 0;
       ++it) {
    std::string name = it->first.substr(prefix.size());
    // A deeper key such as "X\Y\Z" below "X" yields only its first level, "Y".
    name = name.substr(0, name.find('\\'));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> MemoryRegistry::GetValueNames() {
  std::vector<std::string> names;
  if (open_)
    for (auto& [n, v] : *open_) names.push_back(n);
  return names;
}

std::string MemoryRegistry::ReadString(const std::string& name) {
  if (open_)
    for (auto& [n, v] : *open_)
      if (n == name) return v;
  return {};
}

void FillRegistry(MemoryRegistry& reg, const std::vector<SerialDeviceInfo>& devices) {
  reg.Clear();
  MemoryRegistry::Values map;
  int real = 0;
  for (auto& d : devices) {
    // Value names as the FTDI driver writes them: "\Device\VCP<k>".
    std::string name =
        d.registered ? "\\Device\\VCP_" + d.portName : "\\Device\\VCP" + std::to_string(real++);
    map.emplace_back(name, d.portName);
  }
  if (!map.empty()) reg.SetKey(kSerialCommKey, map);
  MemoryRegistry::Values registered;
  for (auto& d : devices)
    if (d.registered) registered.emplace_back(d.portName, d.device);
  if (!registered.empty()) reg.SetKey(kRegisteredPortsKey, registered);
  bool loggerSeen = false;
  for (auto& d : devices) {
    if (d.identity.empty()) continue;
    reg.SetKey(DeviceKeyPath(d.identity), {{"PortName", d.portName}});
    // Any DORV logger answers the logger's own key (the first one found).
    if (!loggerSeen && SerialDeviceKind(d.identity) == "logger") {
      reg.SetKey(DeviceKeyPath(kLoggerIdentity), {{"PortName", d.portName}});
      loggerSeen = true;
    }
  }
}

std::string SerialDeviceKind(const std::string& identity) {
  if (identity == kGenericFtdiIdentity) return "converter";
  // 18 is the length of "VID_0403+PID_6001+"; the serial number is everything after it.
  std::string serial = identity.size() > 18 ? identity.substr(18) : std::string();
  if (identity.rfind("VID_0403+PID_6001+", 0) == 0 && serial.rfind("DORV", 0) == 0) return "logger";
  return "other";
}

std::string UsbSerialNumber(const std::string& identity) {
  // "VID_0403+PID_6001+" is 18 characters; the port letter ends the rest.
  if (identity.size() < 20 || identity.rfind("VID_", 0) != 0 || identity[8] != '+' ||
      identity[17] != '+')
    return {};
  // "VID_0403+PID_6001+DORV0001A" gives "DORV0001"; the size check leaves room for at least one
  // serial character plus the letter.
  return identity.substr(18, identity.size() - 19);
}

int StableComNumber(const std::string& serial, const std::vector<int>& inUse) {
  // FNV-1a of the serial number picks a number in 20..99; a number already in
  // use moves to the next free one.
  unsigned h = 2166136261u;
  for (unsigned char c : serial) h = (h ^ c) * 16777619u;
  // h % 80 lies in 0..79, so n lies in 20..99.
  int n = 20 + static_cast<int>(h % 80);
  for (int tries = 0; tries < 80; ++tries) {
    if (std::find(inUse.begin(), inUse.end(), n) == inUse.end()) return n;
    n = n == 99 ? 20 : n + 1;
  }
  // Reached only when all 80 numbers from 20 to 99 are in use.
  return 100 + static_cast<int>(inUse.size());
}

}  // namespace dorv::platform
