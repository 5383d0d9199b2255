// A console back end for tests and benchmarks: keys come from a script, and every byte
// written is kept. Keys are PC keys: a character code, or 0 and then a scan code.
#pragma once
#include <deque>
#include <memory>
#include <string>

#include "pc/pc.h"

namespace seglisp {

class ScriptedConsole final : public platform::ConsoleBackend {
 public:
  std::deque<int> keys;
  std::string written;
  bool terminal = true;
  // Keys count as typed ahead (pending for a poll) only when this is set.
  bool typed_ahead = true;

  bool key_pending() override { return typed_ahead && !keys.empty(); }
  int wait_key() override {
    if (keys.empty()) return -1;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void write_byte(uint8_t b) override { written.push_back(char(b)); }
  void flush() override {}
  bool is_terminal() const override { return terminal; }
  bool take_pending_key(bool (*matches)(uint8_t)) override {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == 0) { ++i; continue; }
      if (matches(uint8_t(keys[i]))) { keys.erase(keys.begin() + long(i)); return true; }
    }
    return false;
  }
  int peek_key() override { return keys.empty() ? -1 : keys.front(); }
  void discard_pending_keys() override { keys.clear(); }

  void type(const std::string& s) {
    for (char c : s) keys.push_back(uint8_t(c));  // bytes, never negative
  }
  void type_extended(uint8_t scan) {
    keys.push_back(0);
    keys.push_back(scan);
  }
};

// Installs a scripted console for the lifetime of the object.
inline ScriptedConsole& install_scripted_console() {
  auto c = std::make_unique<ScriptedConsole>();
  ScriptedConsole& ref = *c;
  platform::install_console(std::move(c));
  return ref;
}

}  // namespace seglisp
