// Numbers the user types, read one way for every field and table cell: the
// whole text is one decimal number in the C locale (an optional sign,
// digits with an optional decimal point, an optional exponent, blanks or
// tabs around it) or it is no number at all. Nothing is taken from a text
// that merely begins with a number ("1,5", "12abc"); hexadecimal ("0x10"),
// "inf" and "nan" are no numbers; a value beyond what a double holds
// ("1e400", "1e-400") is refused, never turned into the largest one or 0; a
// fraction typed where whole numbers are asked for is refused, never
// truncated.
//
// A number outside its range is brought to the nearer limit, and the
// message says so, naming the field and the limit.
#pragma once

#include <string>
#include <string_view>

namespace cz {

enum TypedNumberStatus {
  TYPED_NUMBER_OK = 0,
  TYPED_NUMBER_NONE,       // empty, or not one whole decimal number
  TYPED_NUMBER_FRACTION,   // a fraction where whole numbers are asked for
  TYPED_NUMBER_BEYOND_DOUBLE,  // too large or too small for a double: "1e400", "1e-400"
};

// Reads text as above into *value (untouched unless TYPED_NUMBER_OK).
int ReadTypedNumber(std::string_view text, bool whole, double* value);

// What an entry takes. A bound at or beyond +/-1e300 (the unbounded range
// of a real field) is none. A lower bound that is open takes only numbers
// above it (a length that must be positive).
struct NumberRange {
  double lo = -1e300;
  double hi = 1e300;
  bool whole = false;
  bool loOpen = false;
};

// "whole numbers from 1 to 10000", "numbers from -100 to 100", "numbers
// above 0", "numbers up to 6", "numbers".
std::string NumberRangeText(const NumberRange& range);

enum NumberEntryOutcome { ENTRY_TAKEN = 0, ENTRY_LIMITED, ENTRY_REFUSED };

struct NumberEntry {
  int outcome = ENTRY_REFUSED;
  double value = 0.0;   // what is stored (taken or limited)
  std::string message;  // empty when taken
};

// The entry as messages quote it: trimmed, and a long one cut to its first
// 20 characters and "...".
std::string QuotedEntry(std::string_view text);

// `Error: <name> takes <range>: "<entry>" not taken.`
std::string NumberRefusedMessage(std::string_view name, const NumberRange& range, std::string_view entry);
// `<name> takes <range>: <entry> brought to <limit>.`
std::string NumberLimitedMessage(std::string_view name, const NumberRange& range, std::string_view entry,
                                 double limit);

// A typed text for a field or cell of that name and range.
NumberEntry EnterTypedNumber(std::string_view text, const NumberRange& range, std::string_view name);
// A value given as a number (a spin box's arrows, a test's entry): the same
// checks, the entry quoted as the shortest text of the value.
NumberEntry EnterNumber(double value, const NumberRange& range, std::string_view name);

}  // namespace cz
