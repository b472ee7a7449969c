// The element blocks of the parameter file in file order, as the shell's scan
// finds them before the run (shell/parameter_scan.cpp): an element's identity
// (ID, UP, PR, FI), read there once and handed down to the element loops and
// the plane, and what the checks of the file names and the messages about
// upstream elements need to know of blocks the run has not reached yet.
#pragma once

#include <string>
#include <vector>

// The getter statuses (input/reader.h) are kept, so that each fault of a key
// is told where the run has always told it: 0 a number, 1 no such key, 3 no number.
struct ElementEntry {
  int line = 0;           // line of the block's BEGIN line
  int id_status = 1;      // of ID
  bool has_id = false;    // ID is there and a number
  int id = 0;
  int up_status = 1;      // of UP
  bool has_up = false;    // UP is there and a number
  int up = 0;
  int print_status = 1;   // of PR
  int print_option = 0;   // PR; 0 when absent or no number
  bool has_fi = false;    // FI is there (read when PR = 3)
  std::string fi;         // FI when PR = 3, upper case and blank-filled to NAME_WIDTH as the getter gives it
  std::string opt3_file;  // the same without its trailing blanks, as the driver opens it; empty when absent
  std::string sediment_keys;  // the sediment keys the block gives ("SPLASH and SEDSIZE"); empty when none
};

using ElementIndex = std::vector<ElementEntry>;  // entry k-1: the k-th element block

// An element in messages: "plane 2" (every element is a plane).
inline std::string planeName(int id) { return "plane " + std::to_string(id); }
// The same for a block, or "plane block on line 8" without an ID.
inline std::string elementName(const ElementEntry& e) {
  return e.has_id ? planeName(e.id) : "plane block on line " + std::to_string(e.line);
}
