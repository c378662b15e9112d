// The spreadsheet application session: workbook collection, sheets, cells.
#include "platform/sheet/SheetApplication.h"

#include "platform/core/CLocale.h"

namespace cz::sheet {

namespace {

// Stores the text in *error when a slot is given and always returns false, so a bool function can
// end with `return Fail(...)`.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool NotRunning(bool running, std::string* error) {
  // True only when the application has quit, and then the error is set: with running false, Fail
  // returns false and its negation makes the whole expression true.
  return !running && !Fail(error, "The application has quit.");
}

}  // namespace

bool Application::SetWindowState(int state, std::string* error) {
  // Only the three named states are accepted; any other value leaves windowState_ as it was.
  if (state != kWindowNormal && state != kWindowMinimized && state != kWindowMaximized)
    return Fail(error, "Invalid window state.");
  windowState_ = state;
  return true;
}

// Every workbook stays in the collection until Quit; the last one opened or
// added is the active one, whose sheets SheetItem hands out.
Workbook* Application::OpenWorkbook(const std::string& path, std::string* error) {
  if (NotRunning(running_, error)) return nullptr;
  auto book = std::make_unique<Workbook>();
  // A workbook that fails to load is destroyed here and never joins the collection; Load has
  // already filled in the error.
  if (!book->Load(path, error)) return nullptr;
  workbooks_.push_back(std::move(book));
  return workbooks_.back().get();
}

Workbook* Application::AddWorkbook(int templateKind, std::string* error) {
  if (NotRunning(running_, error)) return nullptr;
  if (templateKind != kTemplateWorksheet) {
    // Fail's false is dropped because this function returns a pointer.
    Fail(error, cz::FormatC("Unknown workbook template %d.", templateKind));
    return nullptr;
  }
  workbooks_.push_back(std::make_unique<Workbook>());
  return workbooks_.back().get();
}

// The newest workbook in the collection is the active one; nullptr when none is open.
Workbook* Application::ActiveWorkbook() { return workbooks_.empty() ? nullptr : workbooks_.back().get(); }

Worksheet* Application::SheetItem(int number, std::string* error) {
  if (NotRunning(running_, error)) return nullptr;
  Workbook* book = ActiveWorkbook();
  if (book == nullptr) {
    Fail(error, "No workbook is open.");
    return nullptr;
  }
  // Sheets are numbered from 1; outside 1..SheetCount the message gives the count, e.g. "Sheet 3
  // does not exist; the workbook has 1 sheet(s)."
  Worksheet* sheet = book->Sheet(number);
  if (sheet == nullptr)
    Fail(error, cz::FormatC("Sheet %d does not exist; the workbook has %d sheet(s).", number, book->SheetCount()));
  return sheet;
}

bool Application::GetCell(const Worksheet& sheet, int row, int column, std::string* value, std::string* error) {
  // Within the limits, a cell never written reads back as an empty string.
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
    return Fail(error, cz::FormatC("Cell (%d, %d) is outside the sheet.", row, column));
  *value = sheet.TextAt(row, column);
  return true;
}

bool Application::PutCell(Worksheet* sheet, int row, int column, const std::string& value, std::string* error) {
  // In the shown code this fails only for a place outside the limits, because a plain decimal has
  // at most 15 integer digits and so its value is finite.
  if (!sheet->SetValueFromText(row, column, value))
    return Fail(error, cz::FormatC("Cell (%d, %d) is outside the sheet.", row, column));
  return true;
}

// Fails for a workbook that was added and never saved under a name.
bool Application::Save(Workbook* workbook, std::string* error) { return workbook->Save(error); }

void Application::Quit() {
  // Every workbook is destroyed without saving; from here on every call guarded by NotRunning
  // fails.
  workbooks_.clear();
  running_ = false;
}

}  // namespace cz::sheet
