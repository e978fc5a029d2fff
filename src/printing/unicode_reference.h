// The characters the readable form shows, read at run time from the Unicode Character Database
// files of Debian's unicode-data (QUILLNOTE_UNICODE_DATA_DIR), by code of the tests' own: the
// reference the generated table and the printers are held against.
#ifndef QUILLNOTE_PRINTING_UNICODE_REFERENCE_H
#define QUILLNOTE_PRINTING_UNICODE_REFERENCE_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef QUILLNOTE_UNICODE_DATA_DIR
#define QUILLNOTE_UNICODE_DATA_DIR "/usr/share/unicode"
#endif

namespace quillnote_test {

// What the files say, per code point U+0000 to U+10FFFF.
struct UnicodeReference {
  std::string version;            // from the first line of DerivedCoreProperties.txt
  std::vector<char> category;     // first letter of General_Category; 'C' for unassigned
  std::vector<bool> ignorable;    // Default_Ignorable_Code_Point
  std::vector<bool> bidiControl;  // Bidi_Control
  std::vector<bool> shown;        // what the readable form must show as it is

  static constexpr std::uint32_t kCodePoints = 0x110000;

  // Reads the files once per process; throws std::runtime_error naming a file it cannot read.
  static const UnicodeReference& get() {
    static const UnicodeReference reference = read(QUILLNOTE_UNICODE_DATA_DIR);
    return reference;
  }

 private:
  static std::ifstream open(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path + " (Debian's unicode-data)");
    return in;
  }

  // Lines `XXXX[..YYYY] ; Name # ...` of a property file: sets `into` for those of `name`.
  static void readProperty(const std::string& path, const std::string& name,
                           std::vector<bool>& into, std::string* version) {
    std::ifstream in = open(path);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      if (first && version != nullptr) {  // "# DerivedCoreProperties-15.0.0.txt"
        const std::size_t dash = line.rfind('-'), dot = line.rfind(".txt");
        if (dash != std::string::npos && dot != std::string::npos && dot > dash)
          *version = line.substr(dash + 1, dot - dash - 1);
      }
      first = false;
      const std::string data = line.substr(0, line.find('#'));
      const std::size_t semicolon = data.find(';');
      if (semicolon == std::string::npos) continue;
      std::istringstream property(data.substr(semicolon + 1));
      std::string found;
      property >> found;
      if (found != name) continue;
      const std::string codes = data.substr(0, semicolon);
      const std::size_t dots = codes.find("..");
      const unsigned long low = std::strtoul(codes.c_str(), nullptr, 16);
      const unsigned long high =
          dots == std::string::npos ? low : std::strtoul(codes.c_str() + dots + 2, nullptr, 16);
      for (unsigned long code = low; code <= high; ++code) into[code] = true;
    }
  }

  static UnicodeReference read(const std::string& directory) {
    UnicodeReference r;
    r.category.assign(kCodePoints, 'C');
    r.ignorable.assign(kCodePoints, false);
    r.bidiControl.assign(kCodePoints, false);
    std::ifstream in = open(directory + "/UnicodeData.txt");
    std::string line;
    unsigned long rangeStart = 0;
    while (std::getline(in, line)) {
      // code;name;category;...
      const std::size_t first = line.find(';'), second = line.find(';', first + 1);
      const unsigned long code = std::strtoul(line.c_str(), nullptr, 16);
      const std::string name = line.substr(first + 1, second - first - 1);
      const char category = line[second + 1];
      const std::string rangeEnd = ", Last>";
      if (name.size() > 8 && name.compare(name.size() - 8, 8, ", First>") == 0) {
        rangeStart = code;
        continue;
      }
      const bool closesRange =
          name.size() > rangeEnd.size() &&
          name.compare(name.size() - rangeEnd.size(), rangeEnd.size(), rangeEnd) == 0;
      for (unsigned long c = closesRange ? rangeStart : code; c <= code; ++c)
        r.category[c] = category;
    }
    readProperty(directory + "/DerivedCoreProperties.txt", "Default_Ignorable_Code_Point",
                 r.ignorable, &r.version);
    readProperty(directory + "/PropList.txt", "Bidi_Control", r.bidiControl, nullptr);
    r.shown.assign(kCodePoints, false);
    const std::string visible = "LMNPS";
    for (std::uint32_t code = 0; code < kCodePoints; ++code) {
      r.shown[code] = (code == 0x20 || visible.find(r.category[code]) != std::string::npos) &&
                      !r.ignorable[code] && !r.bidiControl[code];
    }
    return r;
  }
};

}  // namespace quillnote_test

#endif  // QUILLNOTE_PRINTING_UNICODE_REFERENCE_H
