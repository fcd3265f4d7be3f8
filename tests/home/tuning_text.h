// The markup of a fretted instrument's tuning for the home tests' small
// catalogues: its name and the open MIDI notes of its strings from the first.
#pragma once

#include <string>
#include <vector>

namespace hometest {

inline std::string TuningText(const std::string& name, const std::vector<int>& notes) {
  std::string text = "<Tuning><Name><A>" + name + "</A></Name><Strings>";
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::string s = "S" + std::to_string(i + 1);
    text += "<" + s + "><N1><MIDI>" + std::to_string(notes[i]) + "</MIDI></N1></" + s + ">";
  }
  return text + "</Strings></Tuning>";
}

}  // namespace hometest
