/*
 * Reads numbers a user typed and checks them against a range, building the messages that refuse an
 * entry or bring it to a bound. ReadTypedNumber takes only plain decimal text, parses it with
 * StrtodC, and for whole-number ranges tests both the double and the digits. Checked then refuses
 * a value at or below an open lower bound, brings a value below a closed lower bound or above hi
 * to that bound, and takes the rest. EnterTypedNumber and EnterNumber share Checked and differ in
 * how they read and show the entry.
 */
#include "platform/core/TypedNumber.h"

#include <cerrno>
#include <cmath>

#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"

namespace cz {

namespace {

// Bounds at or beyond plus or minus 1e300 count as absent: HasLo and HasHi treat them so, and
// NumberRangeText leaves them out.
constexpr double kNoBound = 1e300;
// QuotedEntry keeps an entry of under 24 characters whole. A longer one becomes its first 20
// characters and "...", so a 24-character entry shows as 23.
constexpr std::size_t kQuotedChars = 20;  // of a longer entry; 24 and more are cut

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && Blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && Blank(t.back())) t.remove_suffix(1);
  return t;
}

// [+-] digits [. digits] | [+-] . digits, then [eE] [+-] digits.
bool DecimalForm(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < t.size() && Digit(t[i]); ++i) ++digits;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && Digit(t[i]); ++i) ++digits;
  // digits counts both sides of the point, so "." or "+" alone fail while "5." and ".5" pass. Hex,
  // "inf" and "nan", which strtod would read, never reach the parse.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent = 0;
    for (; i < t.size() && Digit(t[i]); ++i) ++exponent;
    if (exponent == 0) return false;
  }
  return i == t.size();
}

// Whether the decimal text (of DecimalForm) names a whole number, read from
// its digits rather than from the double it rounds to:
// "1.0000000000000000001" is a fraction, though its double is 1; "1250e-2"
// is one too, "1200e-2" is not.
bool WholeText(std::string_view t) {
  std::string digits;
  std::size_t i = 0, point = std::string::npos;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    if (t[i] == '.') point = digits.size();
    else digits += t[i];
  }
  long exponent = 0;
  if (i < t.size()) {
    ++i;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Beyond this many places every digit is on one side of the point.
    constexpr long kFar = 100000;
    // The exponent stops growing once it reaches kFar, so a huge exponent cannot overflow the
    // long.
    for (; i < t.size() && exponent < kFar; ++i) exponent = exponent * 10 + (t[i] - '0');
    if (negative) exponent = -exponent;
  }
  // The digits from this place on stand after the point.
  const long wholeDigits = static_cast<long>(point == std::string::npos ? digits.size() : point) + exponent;
  // For example, "1250e-2" has digits "1250" and no point, so wholeDigits is 4-2=2. The "5" at
  // place 2 is not 0, so the text is a fraction. A negative wholeDigits starts the check at 0,
  // covering every digit.
  for (std::size_t k = wholeDigits < 0 ? 0 : static_cast<std::size_t>(wholeDigits); k < digits.size(); ++k)
    if (digits[k] != '0') return false;
  return true;
}

bool HasLo(const NumberRange& r) { return r.lo > -kNoBound; }
bool HasHi(const NumberRange& r) { return r.hi < kNoBound; }

std::string Bound(double v) { return FixedRealC(v, 0); }

}  // namespace

int ReadTypedNumber(std::string_view text, bool whole, double* value) {
  const std::string t(Trimmed(text));
  if (!DecimalForm(t)) return TYPED_NUMBER_NONE;
  errno = 0;
  const double v = StrtodC(t.c_str(), nullptr);
  // Beyond a double either way: infinite, or a number other than 0 that
  // the double holds only as 0 or without its precision.
  if (!std::isfinite(v) || errno == ERANGE) return TYPED_NUMBER_BEYOND_DOUBLE;
  // The double test runs first; WholeText is reached only when the double is whole.
  if (whole && (v != std::trunc(v) || !WholeText(t))) return TYPED_NUMBER_FRACTION;
  if (value != nullptr) *value = v;
  return TYPED_NUMBER_OK;
}

std::string NumberRangeText(const NumberRange& r) {
  const char* kind = r.whole ? "whole numbers" : "numbers";
  // An open lower bound reads "above" and a closed one "from". The upper bound reads "up to" or
  // "to", since Checked always lets hi itself pass.
  if (HasLo(r) && r.loOpen && !HasHi(r)) return FormatC("%s above %s", kind, Bound(r.lo).c_str());
  if (HasLo(r) && r.loOpen) return FormatC("%s above %s up to %s", kind, Bound(r.lo).c_str(), Bound(r.hi).c_str());
  if (HasLo(r) && HasHi(r)) return FormatC("%s from %s to %s", kind, Bound(r.lo).c_str(), Bound(r.hi).c_str());
  if (HasLo(r)) return FormatC("%s from %s", kind, Bound(r.lo).c_str());
  if (HasHi(r)) return FormatC("%s up to %s", kind, Bound(r.hi).c_str());
  return kind;
}

std::string QuotedEntry(std::string_view text) {
  const std::string_view t = Trimmed(text);
  // The length is counted in UTF-8 characters, so the cut never splits a multibyte character.
  if (Utf8CharCount(t) < kQuotedChars + 4) return std::string(t);
  return std::string(t.substr(0, Utf8CharsPrefixLength(t, kQuotedChars))) + "...";
}

std::string NumberRefusedMessage(std::string_view name, const NumberRange& range, std::string_view entry) {
  return FormatC("Error: %.*s takes %s: \"%s\" not taken.", static_cast<int>(name.size()), name.data(),
                 NumberRangeText(range).c_str(), QuotedEntry(entry).c_str());
}

std::string NumberLimitedMessage(std::string_view name, const NumberRange& range, std::string_view entry,
                                 double limit) {
  return FormatC("%.*s takes %s: %s brought to %s.", static_cast<int>(name.size()), name.data(),
                 NumberRangeText(range).c_str(), QuotedEntry(entry).c_str(), Bound(limit).c_str());
}

namespace {

NumberEntry Checked(double v, const NumberRange& range, std::string_view name, std::string_view entry) {
  NumberEntry e;
  // With loOpen, a v equal to lo counts as below and is refused rather than brought to a bound.
  const bool below = range.loOpen ? !(v > range.lo) : v < range.lo;
  if (below && range.loOpen) {
    e.message = NumberRefusedMessage(name, range, entry);
    return e;
  }
  // For example, with a closed range 1 to 10, an entry of 12 gives ENTRY_LIMITED, value 10 and a
  // "brought to 10" message.
  if (below || v > range.hi) {
    e.outcome = ENTRY_LIMITED;
    e.value = below ? range.lo : range.hi;
    e.message = NumberLimitedMessage(name, range, entry, e.value);
    return e;
  }
  e.outcome = ENTRY_TAKEN;
  e.value = v;
  return e;
}

}  // namespace

NumberEntry EnterTypedNumber(std::string_view text, const NumberRange& range, std::string_view name) {
  double v = 0.0;
  // A refused entry keeps NumberEntry's default outcome and value, and its message quotes the text
  // as typed.
  if (ReadTypedNumber(text, range.whole, &v) != TYPED_NUMBER_OK) {
    NumberEntry e;
    e.message = NumberRefusedMessage(name, range, text);
    return e;
  }
  return Checked(v, range, name, text);
}

NumberEntry EnterNumber(double value, const NumberRange& range, std::string_view name) {
  const std::string shown = ShortestRealC(value);
  // Non-finite values, and fractions for a whole-number range, are refused outright and never
  // brought to a bound. The shortest form of the value stands in the message as the entry.
  if (!std::isfinite(value) || (range.whole && value != std::trunc(value))) {
    NumberEntry e;
    e.message = NumberRefusedMessage(name, range, shown);
    return e;
  }
  return Checked(value, range, name, shown);
}

}  // namespace cz
