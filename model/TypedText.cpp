/*
 * Builds the messages that refuse a typed text and runs the checks that use them. A length refusal
 * counts characters rather than bytes. TypedTextFits puts the too-long message on the status line.
 * TypedTagTextValid runs that check first, then refuses a text with any unpaired brace.
 */
#include "model/TypedText.h"

#include <cstring>

#include "model/Log.h"
#include "platform/core/CLocale.h"
#include "platform/core/TagText.h"

std::string TextTooLongDetail(std::string_view text, std::size_t maxBytes) {
  // The count of characters that fit comes from the longest prefix within maxBytes that splits no
  // UTF-8 sequence. Example: twenty "é" (40 bytes) with maxBytes 31 keep a 30-byte prefix, so the
  // detail reads 20 characters, 15 of which fit.
  const std::size_t fit = cz::Utf8CharCount(text.substr(0, cz::Utf8PrefixLength(text, maxBytes)));
  return cz::FormatC("%zu characters, at most %zu of these fit", cz::Utf8CharCount(text), fit);
}

std::string TextTooLongMessage(const char* what, std::string_view text, std::size_t maxBytes) {
  return cz::FormatC("Error: %s too long: %s.", what, TextTooLongDetail(text, maxBytes).c_str());
}

std::string PathTooLongText(const char* subject, const char* path, std::size_t maxBytes) {
  if (path == nullptr) return cz::FormatC("The path of %s is too long.", subject);
  return cz::FormatC("The path of %s is too long: %s.", subject, TextTooLongDetail(path, maxBytes).c_str());
}

std::string UnpairedBraceMessage(const char* what) {
  return cz::FormatC("Error: %s not taken: a \"{\" or \"}\" without its partner would break the waveform file's tags.",
                     what);
}

bool TypedTextFits(std::string_view text, std::size_t maxBytes, const char* what) {
  if (text.size() <= maxBytes) return true;
  Log_Status(1, TextTooLongMessage(what, text, maxBytes).c_str());
  return false;
}

bool TypedTagTextValid(std::string_view text, std::size_t maxBytes, const char* what) {
  if (!TypedTextFits(text, maxBytes, what)) return false;
  // Length is checked before braces, so a text that is both too long and unbalanced gets only the
  // length message.
  if (cz::UnpairedBraceCount(text) == 0) return true;
  Log_Status(1, UnpairedBraceMessage(what).c_str());
  return false;
}
