// Popups and file dialogs. For users they are Qt dialogs; with scripted
// popups on (tests) each takes the next queued answer, and a popup without
// one is reported loudly. Every popup's title and text is recorded.
#include "window/toolkit/UiModel.h"
#include "window/toolkit/TestDriver.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// A queued scripted answer: kind names the reply, and text carries the typed text or the chosen
// path for "text" and "file" replies and stays empty otherwise.
struct Answer {
    std::string kind; // "ok", "yes", "no", "text", "file", "cancel"
    std::string text;
};

// The one popup state that every popup and test hook shares through PS(). scripted picks queued
// answers over Qt dialogs, answers is consumed from the front, records grows with each popup until
// UiTest_ClearPopups, and handler replaces the abort for an unanswered popup.
struct PopupState {
    bool scripted = false;
    std::deque<Answer> answers;
    std::vector<UiTest_PopupRecord> records;
    UiTest_UnansweredHandler handler = nullptr;
    bool declined = false; // DeclinePopups: every popup answers Cancel / No
};

// A function-local static, so the state exists on first use, whichever hook or popup runs first.
PopupState& PS()
{
    static PopupState s;
    return s;
}

// Takes the next scripted answer; false (after reporting) when none waits.
bool NextAnswer(const char* kind, const char* title, const std::string& text, Answer* out)
{
    PopupState& s = PS();
    if (s.answers.empty()) {
        s.records.push_back({kind, title ? title : "", text, "<none>"});
        // A handler lets the run continue, and the popup then returns its no-answer status;
        // without one the process prints the popup and aborts.
        if (s.handler) {
            s.handler(kind, title ? title : "", text.c_str());
        } else {
            std::fprintf(stderr, "unanswered %s popup: \"%s\" / \"%s\"\n", kind, title ? title : "", text.c_str());
            std::abort();
        }
        return false;
    }
    *out = s.answers.front();
    s.answers.pop_front();
    // The recorded answer is the kind, plus ":" and the text when there is text: a queued prompt
    // answer "abc" is recorded as "text:abc", and a yes to a confirm as "yes".
    s.records.push_back({kind, title ? title : "", text, out->kind + (out->text.empty() ? "" : ":" + out->text)});
    return true;
}

// With popups declined: records the popup as declined and returns true.
bool Declined(const char* kind, const char* title, const std::string& text)
{
    PopupState& s = PS();
    // A lost display declines popups as well as DeclinePopups(1) does. Popup functions check this
    // before the scripted path, so a declined popup never uses up a queued answer.
    if (!s.declined && !cz::ui::RT().displayLost) return false;
    s.records.push_back({kind, title ? title : "", text, "declined"});
    return true;
}

// The active window is the parent, so the dialog is modal over it; this is null when no window of
// the application is active.
QWidget* DialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

using namespace cz::ui;

void UiTest_SetScriptedPopups(bool on) { PS().scripted = on; }
void UiTest_SetUnansweredPopupHandler(UiTest_UnansweredHandler handler) { PS().handler = handler; }
void UiTest_QueueMessageOk() { PS().answers.push_back({"ok", ""}); }
void UiTest_QueueConfirm(bool yes) { PS().answers.push_back({yes ? "yes" : "no", ""}); }
// A null text queues a cancel, so one call can script either a typed answer or a dismissed prompt.
void UiTest_QueuePrompt(const char* text) { PS().answers.push_back(text ? Answer{"text", text} : Answer{"cancel", ""}); }
void UiTest_QueueFile(const char* path) { PS().answers.push_back({"file", path ? path : ""}); }
void UiTest_QueueCancel() { PS().answers.push_back({"cancel", ""}); }
int UiTest_PendingAnswers() { return int(PS().answers.size()); }
const std::vector<UiTest_PopupRecord>& UiTest_Popups() { return PS().records; }
// Answers are cleared as well, so answers left over from one test never answer the next test's
// popups.
void UiTest_ClearPopups()
{
    PS().records.clear();
    PS().answers.clear();
}

// Turning declining on also ends the dialogs already shown; turning it off only clears the flag.
void DeclinePopups(int on)
{
    PS().declined = on != 0;
    if (!on || !QApplication::instance()) return;
    // The dialogs open now (a question inside a running command) end as
    // rejected, which each popup below reads as Cancel or No.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
}

int MessagePopup(const char* title, const char* message)
{
    UI_CALL();
    // A declined message counts as acknowledged and returns 0, the same as OK.
    if (Declined("message", title, message ? message : "")) return 0;
    if (PS().scripted) {
        Answer a;
        // A queued answer of any kind answers a message; its kind is only recorded.
        return NextAnswer("message", title, message ? message : "", &a) ? 0 : UI_ERR_NO_ANSWER;
    }
    // Recorded as "ok" before the box is shown, since a message box has no other answer.
    PS().records.push_back({"message", title ? title : "", message ? message : "", "ok"});
    QMessageBox::information(DialogParent(), QStr(title), QStr(message));
    return 0;
}

int ConfirmPopup(const char* title, const char* message)
{
    UI_CALL();
    // A declined confirm returns 0, which is the No answer.
    if (Declined("confirm", title, message ? message : "")) return 0;
    if (PS().scripted) {
        Answer a;
        if (!NextAnswer("confirm", title, message ? message : "", &a)) return UI_ERR_NO_ANSWER;
        // Any queued kind other than "yes", including "cancel" and "ok", reads as No.
        return a.kind == "yes" ? 1 : 0;
    }
    auto r = QMessageBox::question(DialogParent(), QStr(title), QStr(message), QMessageBox::Yes | QMessageBox::No);
    // Recorded after the dialog closes, with the user's answer; a dialog closed by reject reads as
    // No.
    PS().records.push_back({"confirm", title ? title : "", message ? message : "", r == QMessageBox::Yes ? "yes" : "no"});
    return r == QMessageBox::Yes ? 1 : 0;
}

int PromptPopup(const char* title, const char* message, char* response, int maxLength)
{
    UI_CALL();
    // maxLength counts characters without the terminator, so response must hold maxLength + 1
    // bytes, as the CopyOut call below assumes.
    if (!response || maxLength < 0) return UI_ERR_BAD_VALUE;
    if (Declined("prompt", title, message ? message : "")) return UI_ERR_GENERAL;
    std::string text;
    bool ok = false;
    if (PS().scripted) {
        Answer a;
        if (!NextAnswer("prompt", title, message ? message : "", &a)) return UI_ERR_NO_ANSWER;
        // Only a "text" answer is an accepted entry; any other kind acts as Cancel.
        ok = a.kind == "text";
        text = a.text;
    } else {
        QString r = QInputDialog::getText(DialogParent(), QStr(title), QStr(message), QLineEdit::Normal, QString(), &ok);
        text = StdStr(r);
        PS().records.push_back({"prompt", title ? title : "", message ? message : "", ok ? text : "cancel"});
    }
    // Cancel and decline both return UI_ERR_GENERAL and leave response untouched.
    if (!ok) return UI_ERR_GENERAL;
    CopyOut(response, maxLength + 1, text);
    return 0;
}

int FileSelectPopup(const char* defaultDirectory, const char* fileSpec, const char* fileTypes, const char* title,
                    int buttonMode, int restrictDirectory, int restrictExtension, int allowCancel, int allowMakeDirectory,
                    char* pathOut, int pathSize)
{
    UI_CALL();
    (void)restrictDirectory;
    (void)allowCancel;
    (void)allowMakeDirectory;
    if (!pathOut || pathSize <= 0) return UI_ERR_BAD_VALUE;
    std::string dir = defaultDirectory ? defaultDirectory : "";
    // A null spec falls back to "*.*"; that spec has wildcards, so it is used as a filter.
    std::string spec = fileSpec ? fileSpec : "*.*";
    // The recorded text joins folder and spec with "|", for example "out|*.csv".
    if (Declined("file", title, dir + "|" + spec)) { pathOut[0] = 0; return VAL_NO_FILE_SELECTED; }
    std::string chosen;
    if (PS().scripted) {
        Answer a;
        if (!NextAnswer("file", title, dir + "|" + spec, &a)) return UI_ERR_NO_ANSWER;
        // Any queued kind other than "file" counts as a cancel; a queued path is only sorted into
        // existing or new below.
        if (a.kind != "file") { pathOut[0] = 0; return VAL_NO_FILE_SELECTED; }
        chosen = a.text;
    } else {
        // A default spec without wildcards is the name the dialog proposes
        // in the folder; the file types alone then filter the list.
        const bool proposedName = !spec.empty() && spec.find_first_of("*?") == std::string::npos;
        QStringList filters;
        // Example: spec "report.csv" with dir "out" starts the dialog at "out/report.csv" and
        // filters only by fileTypes, while spec "*.csv" becomes the first filter.
        if (!proposedName) filters << QStr(spec);
        if (fileTypes && *fileTypes)
            for (const QString& t : QStr(fileTypes).split(QLatin1Char(';'), Qt::SkipEmptyParts)) filters << t.trimmed();
        // Without restrictExtension an all-files entry ends the filter list.
        if (!restrictExtension) filters << QStringLiteral("*");
        const QString filter = filters.join(QStringLiteral(";;"));
        QString start = QStr(dir);
        if (proposedName) start = start.isEmpty() ? QStr(spec) : QDir(start).filePath(QStr(spec));
        // VAL_SAVE_BUTTON lets the user name a file that does not exist yet; any other button mode
        // asks for an existing file.
        QString r = buttonMode == VAL_SAVE_BUTTON ? QFileDialog::getSaveFileName(DialogParent(), QStr(title), start, filter)
                                                  : QFileDialog::getOpenFileName(DialogParent(), QStr(title), start, filter);
        PS().records.push_back({"file", title ? title : "", dir + "|" + spec, r.isEmpty() ? "cancel" : StdStr(r)});
        if (r.isEmpty()) { pathOut[0] = 0; return VAL_NO_FILE_SELECTED; }
        chosen = StdStr(r);
    }
    // pathOut is left as it was on overflow. Example: pathSize 10 holds at most 9 characters plus
    // the terminator, so a 10-character path is refused.
    if (int(chosen.size()) >= pathSize) return UI_ERR_BUFFER_TOO_SMALL; // a cut path would name another file
    CopyOut(pathOut, pathSize, chosen);
    // Existence is tested when the path is returned, for scripted paths as well as chosen ones.
    return QFileInfo::exists(QStr(chosen)) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

int DirSelectPopup(const char* defaultDirectory, const char* title, int allowCancel, int allowMakeDirectory, char* pathOut,
                   int pathSize)
{
    UI_CALL();
    (void)allowCancel;
    (void)allowMakeDirectory;
    if (!pathOut || pathSize <= 0) return UI_ERR_BAD_VALUE;
    std::string dir = defaultDirectory ? defaultDirectory : "";
    if (Declined("dir", title, dir)) { pathOut[0] = 0; return VAL_NO_FILE_SELECTED; }
    std::string chosen;
    if (PS().scripted) {
        Answer a;
        if (!NextAnswer("dir", title, dir, &a)) return UI_ERR_NO_ANSWER;
        // Scripted folder answers use the "file" kind that UiTest_QueueFile queues.
        if (a.kind != "file") { pathOut[0] = 0; return VAL_NO_FILE_SELECTED; }
        chosen = a.text;
    } else {
        QString r = QFileDialog::getExistingDirectory(DialogParent(), QStr(title), QStr(dir));
        PS().records.push_back({"dir", title ? title : "", dir, r.isEmpty() ? "cancel" : StdStr(r)});
        if (r.isEmpty()) { pathOut[0] = 0; return VAL_NO_FILE_SELECTED; }
        chosen = StdStr(r);
    }
    if (int(chosen.size()) >= pathSize) return UI_ERR_BUFFER_TOO_SMALL;
    CopyOut(pathOut, pathSize, chosen);
    // Always reported as an existing selection; a scripted path is not tested.
    return VAL_EXISTING_FILE_SELECTED;
}
