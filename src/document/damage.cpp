// A mix document as a whole: whether it is one at all (text with an end
// line), and the time lines that a read has no time index for.
#include <cstdio>
#include <string>
#include <string_view>

#include "document/document.h"
#include "model/model.h"

namespace {

// A byte that no text a person or the writer makes holds: the control
// characters but tab, line feed and carriage return.
bool IsControlByte(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f;
}

// The 1-based line of position at in text.
int LineAt(std::string_view text, std::size_t at) {
  int line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// Whether a line has "end" as its first field, as the reader ends there:
// for a mix document, a line after the first (its mix name).
bool HasEndLine(std::string_view text, bool from_first_line) {
  std::size_t start = from_first_line ? 0 : text.find('\n');
  if (!from_first_line && start != std::string_view::npos) ++start;
  while (start != std::string_view::npos && start < text.size()) {
    std::size_t field = start;
    while (field < text.size() && text[field] == '\t') ++field;
    const std::string_view rest = text.substr(field, 4);
    if (rest.substr(0, 3) == "end" && (rest.size() == 3 || rest[3] == '\t' || rest[3] == '\n'))
      return true;
    start = text.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  return false;
}

// What is wrong with the text of a project file as a whole. In prefs.txt a
// NUL byte is not counted: its text settings are cut there and said so.
std::string TextFileDamage(const std::string& file_text, bool settings) {
  if (file_text.empty()) return "is empty";
  std::string scratch;
  const std::string& text = ReadableText(file_text, scratch);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!IsControlByte(c) || (settings && c == 0)) continue;
    char b[96];
    std::snprintf(b, sizeof b, "is not text (line %d holds the byte 0x%02X)", LineAt(text, i), c);
    return b;
  }
  if (!HasEndLine(text, settings)) return "has no \"end\" line";
  return std::string();
}

}  // namespace

std::string MixDocumentDamage(const std::string& file_text) {
  return TextFileDamage(file_text, false);
}

std::string SettingsFileDamage(const std::string& file_text) {
  return TextFileDamage(file_text, true);
}

DroppedTimeLines TimeLinesBeyondTheIndices(const std::string& file_text) {
  std::string scratch;
  const std::string& text = ReadableText(file_text, scratch);
  const MixLines doc = SplitMixDocument(text);
  DroppedTimeLines dropped;
  int opened = 0;
  for (const MixLine& line : doc.timeline) {
    if (line.key != Str_time && line.key != Str_inc) continue;
    if (++opened <= NUM_INDICES) continue;
    if (dropped.count++ == 0) dropped.first_line = LineAt(text, line.begin);
  }
  return dropped;
}

std::string DescribeDroppedTimeLines(const char* file, const DroppedTimeLines& dropped) {
  if (dropped.count == 0) return std::string();
  const std::string line = std::to_string(dropped.first_line);
  const std::string past = " past the " + std::to_string(NUM_INDICES) + "th";
  if (dropped.count == 1)
    return std::string(file) + ": the time line" + past + " (line " + line +
           ") has no time index; its points are not read";
  return std::string(file) + ": " + std::to_string(dropped.count) + " time lines" + past +
         " (from line " + line + " on) have no time index; their points are not read";
}

IndentedKeyLines KeyLinesIndentedWithBlanks(const std::string& file_text) {
  std::string scratch;
  const std::string& text = ReadableText(file_text, scratch);
  IndentedKeyLines indented;
  int line = 1;
  for (std::size_t pos = text.find('\n'); pos != std::string::npos; pos = text.find('\n', pos)) {
    ++pos;
    ++line;
    std::size_t field = pos;
    bool blank = false;
    while (field < text.size() && (text[field] == ' ' || text[field] == '\t'))
      blank |= text[field++] == ' ';
    std::size_t field_end = field;
    while (field_end < text.size() && text[field_end] != '\t' && text[field_end] != '\n')
      ++field_end;
    const std::string_view first(text.data() + field, field_end - field);
    // The reader ends at the end line, and so does this, blanks or none.
    if (!blank && first == "end") break;
    if (!blank || FindKey(first) == nullptr) continue;
    if (indented.count++ == 0) indented.first_line = line;
  }
  return indented;
}

std::string DescribeIndentedKeyLines(const char* file, const IndentedKeyLines& indented) {
  if (indented.count == 0) return std::string();
  const std::string where = "line " + std::to_string(indented.first_line) + " of " + file;
  if (indented.count == 1) return where + " starts with blanks: kept as a foreign line";
  return where + " and " + std::to_string(indented.count - 1) +
         " more start with blanks: kept as foreign lines";
}
