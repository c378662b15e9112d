#include "model/XmlWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/core/BoundedText.h"

namespace {

// Bytes that go out as they are wherever they stand: printable ASCII other
// than the markup characters. Everything else takes the slow path below.
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '&' && c != '<' && c != '>' && c != '"';
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

}  // namespace

XmlWriter::XmlWriter() {
  out_.reserve(1 << 16);
  out_ += "<?xml version=\"1.0\"?>\r\n";
}

void XmlWriter::FinishStartTag() {
  if (startTagOpen_) {
    out_ += ">\r\n";  // an opening tag directly followed by another tag
    startTagOpen_ = false;
  }
}

void XmlWriter::Open(std::string_view tag) {
  FinishStartTag();
  out_ += '<';
  out_ += tag;
  stack_.emplace_back(tag);
  startTagOpen_ = true;
}

void XmlWriter::Attr(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  Escape(out_, value, true);
  out_ += '"';
}

void XmlWriter::PlainAttr(std::string_view name, std::string_view value) {
  const std::size_t at = out_.size();
  out_.resize(at + name.size() + value.size() + 4);
  char* p = out_.data() + at;
  *p++ = ' ';
  p = std::copy(name.begin(), name.end(), p);
  *p++ = '=';
  *p++ = '"';
  p = std::copy(value.begin(), value.end(), p);
  *p = '"';
}

void XmlWriter::TextElement(std::string_view tag, std::string_view text) {
  FinishStartTag();
  out_ += '<';
  out_ += tag;
  if (text.empty()) {
    out_ += "/>\r\n";
    return;
  }
  out_ += '>';
  Escape(out_, text, false);
  out_ += "</";
  out_ += tag;
  out_ += ">\r\n";
}

void XmlWriter::Close() {
  if (stack_.empty()) return;
  if (startTagOpen_) {
    out_ += "/>\r\n";
    startTagOpen_ = false;
  } else {
    out_ += "</";
    out_ += stack_.back();
    out_ += ">\r\n";
  }
  stack_.pop_back();
  if (sink_ && out_.size() >= kPieceBytes) Hand();
}

void XmlWriter::Hand() {
  if (!failed_ && !sink_(out_)) failed_ = true;
  out_.clear();
}

bool XmlWriter::Finish() {
  if (sink_ && !out_.empty()) Hand();
  return !failed_;
}

void XmlWriter::Escape(std::string& out, std::string_view text, bool attribute) {
  for (std::size_t pos = 0; pos < text.size();) {
    // A run of bytes that need nothing goes out in one piece.
    std::size_t run = pos;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    if (run > pos) {
      out.append(text.data() + pos, run - pos);
      pos = run;
      if (pos == text.size()) break;
    }
    char ch = text[pos];
    unsigned char c = static_cast<unsigned char>(ch);
    std::size_t len = cz::Utf8CharLength(text, pos);
    if (len == 0) {
      // Not UTF-8 (a byte from another encoding): XML cannot carry it.
      out += '?';
      ++pos;
      continue;
    }
    if (len > 1) {
      // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML 1.0 characters
      // either: blanks, as the control characters below.
      if (len == 3 && text.compare(pos, 2, "\xEF\xBF") == 0 && (text[pos + 2] == '\xBE' || text[pos + 2] == '\xBF')) {
        out += ' ';
        pos += len;
        continue;
      }
      out.append(text.data() + pos, len);
      pos += len;
      continue;
    }
    ++pos;
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) out += "&quot;"; else out += ch;
        break;
      case '\t':
      case '\n':
      case '\r':
      case '\x7F': {
        // Kept as references: parsers fold raw line breaks and, in
        // attributes, white space.
        char ref[8];
        std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(c));
        out += ref;
        break;
      }
      default:
        // XML 1.0 allows no other control character, not even as a
        // reference: each becomes a blank.
        out += c < 0x20 ? ' ' : ch;
    }
  }
}
