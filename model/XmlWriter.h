// A small streaming XML writer for the project file's saved layout:
//   <?xml version="1.0"?>            (version 1.0, no encoding)
//   no indentation; CR LF after every closing tag, every self-closing tag,
//   and every opening tag that is directly followed by another tag;
//   attributes in the order they are added.
// Texts are escaped so that they read back unchanged: &, <, >, quotes, and
// CR, LF, TAB and DEL as character references. What XML 1.0 cannot carry at
// all is replaced so that any XML tool reads the file: other control
// characters become blanks, bytes that are not UTF-8 become '?'.
// Numbers and keywords hold nothing to escape and are copied as they are.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class XmlWriter {
 public:
  XmlWriter();

  // Starts an element; attributes may follow until a child, text or Close.
  void Open(std::string_view tag);
  void Attr(std::string_view name, std::string_view value);
  // An attribute whose value holds no character that needs escaping (a
  // number, a keyword of the program's own tables): copied without a look.
  void PlainAttr(std::string_view name, std::string_view value);
  // A whole element holding only character content ("<tag/>" when empty).
  void TextElement(std::string_view tag, std::string_view text);
  // Ends the innermost open element.
  void Close();

  // Where the document goes as it is formed: with a sink, every piece of
  // about kPieceBytes is handed to it at the end of an element and dropped
  // here, so that a document of hundreds of megabytes never needs its size
  // in memory. A sink that returns false keeps the rest from it (Failed()).
  static constexpr std::size_t kPieceBytes = 1u << 20;
  using Sink = std::function<bool(std::string_view)>;
  void SetSink(Sink sink) { sink_ = std::move(sink); }
  // Hands what is left to the sink; false when the sink failed.
  bool Finish();
  bool Failed() const { return failed_; }

  // Room for a document of about `bytes` (without a sink: a large one then
  // grows without copying what it holds).
  void Reserve(std::size_t bytes) { out_.reserve(bytes); }
  // The document so far (without a sink); complete once every Open has its
  // Close.
  const std::string& str() const { return out_; }
  bool Complete() const { return stack_.empty(); }

  // Appends text escaped as the writer escapes it (attribute: also '"').
  static void Escape(std::string& out, std::string_view text, bool attribute);

 private:
  void FinishStartTag();
  void Hand();

  std::string out_;
  std::vector<std::string> stack_;
  bool startTagOpen_ = false;
  Sink sink_;
  bool failed_ = false;
};
