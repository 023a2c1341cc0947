// The undo hold's state: open holds with their record marks, the undo and
// redo histories, and the playing/suspended flags.
//
// The state is allocated on first use and never destroyed: records may point
// into modules that are already unloaded when the process exits, so playing
// their destructors then would be unsafe. It stays reachable through a global
// pointer, so leak checkers do not report it.
#include "host/object/Hold.h"

#include <iterator>
#include <memory>

#include "host/base/Assert.h"

Hold theHold;

namespace {

struct Step {
    std::string label;
    bool hasLabel = false;
    std::vector<std::unique_ptr<RestoreObj>> records;
};

struct HoldState {
    std::vector<std::unique_ptr<RestoreObj>> pending;  // records of the open hold
    std::vector<size_t> marks;                         // pending size at each open Begin
    std::vector<Step> undo;                            // oldest first
    std::vector<Step> redo;                            // next to redo last
    int suspended = 0;
    bool restoring = false;
    bool redoing = false;
    int undoLimit = 100;
    unsigned long long moves = 0;
    bool undoOffered = true;
};

HoldState* gHoldState = nullptr;

HoldState& S() {
    if (!gHoldState) gHoldState = new HoldState;
    return *gHoldState;
}

// Plays records in reverse (undo) and deletes them, with the restoring flag
// up so that nothing they call records anything.
void PlayBackwards(std::vector<std::unique_ptr<RestoreObj>>& records, size_t from, int isUndo) {
    HoldState& s = S();
    const bool was = s.restoring;
    s.restoring = true;
    for (size_t i = records.size(); i > from; --i) records[i - 1]->Restore(isUndo);
    s.restoring = was;
}

void TrimHistory() {
    HoldState& s = S();
    if (int(s.undo.size()) <= s.undoLimit) return;
    // The oldest steps leave the history before their records are deleted:
    // a record's destructor may delete objects whose destructors use the hold.
    const auto excess = std::ptrdiff_t(s.undo.size()) - s.undoLimit;
    std::vector<Step> dropped(std::make_move_iterator(s.undo.begin()), std::make_move_iterator(s.undo.begin() + excess));
    s.undo.erase(s.undo.begin(), s.undo.begin() + excess);
    dropped.clear();
}

bool IndexOk(int i) { return i >= 0 && i < int(S().undo.size()); }

}  // namespace

void Hold::Begin() {
    HoldState& s = S();
    s.marks.push_back(s.pending.size());
}

void Hold::Accept(const char* label) {
    HoldState& s = S();
    if (s.marks.empty()) return;  // nothing open: harmless
    s.marks.pop_back();
    if (!s.marks.empty()) return;  // inner hold: its records stay in the outer step
    if (s.pending.empty()) return;
    Step step;
    step.hasLabel = label != nullptr;
    step.label = label ? label : "";
    step.records = std::move(s.pending);
    s.pending.clear();
    for (auto& r : step.records) r->EndHold();
    s.undo.push_back(std::move(step));
    ++s.moves;
    // A new step makes the redo history meaningless. Cleared after the push,
    // because deleting records may delete objects whose destructors use the hold.
    std::vector<Step> oldRedo;
    oldRedo.swap(s.redo);
    oldRedo.clear();
    TrimHistory();
}

void Hold::Cancel() {
    HoldState& s = S();
    if (s.marks.empty()) return;
    const size_t mark = s.marks.back();
    PlayBackwards(s.pending, mark, FALSE);
    s.marks.pop_back();
    std::vector<std::unique_ptr<RestoreObj>> dropped;
    for (size_t i = mark; i < s.pending.size(); ++i) dropped.push_back(std::move(s.pending[i]));
    s.pending.resize(mark);
    dropped.clear();
}

void Hold::Put(RestoreObj* rob) {
    if (!rob) return;
    if (!Holding()) {
        delete rob;
        return;
    }
    S().pending.emplace_back(rob);
}

BOOL Hold::Holding() {
    HoldState& s = S();
    return (!s.marks.empty() && s.suspended == 0 && !s.restoring && !s.redoing) ? TRUE : FALSE;
}

BOOL Hold::Restoring() { return S().restoring ? TRUE : FALSE; }
BOOL Hold::Redoing() { return S().redoing ? TRUE : FALSE; }

void Hold::Suspend() { ++S().suspended; }

void Hold::Resume() {
    HoldState& s = S();
    if (s.suspended > 0)
        --s.suspended;
    else
        HOST_ASSERT_FAILED();  // Resume without Suspend
}

BOOL Hold::IsSuspended() { return S().suspended > 0 ? TRUE : FALSE; }

int Hold::GetBeginDepth() { return int(S().marks.size()); }

bool Hold::Undo() {
    HoldState& s = S();
    if (s.undo.empty() || !s.marks.empty() || s.restoring || s.redoing) return false;
    Step step = std::move(s.undo.back());
    s.undo.pop_back();
    PlayBackwards(step.records, 0, TRUE);
    s.redo.push_back(std::move(step));
    ++s.moves;
    return true;
}

bool Hold::Redo() {
    HoldState& s = S();
    if (s.redo.empty() || !s.marks.empty() || s.restoring || s.redoing) return false;
    Step step = std::move(s.redo.back());
    s.redo.pop_back();
    s.redoing = true;
    for (auto& r : step.records) r->Redo();
    s.redoing = false;
    s.undo.push_back(std::move(step));
    ++s.moves;
    return true;
}

int Hold::NumUndoSteps() { return int(S().undo.size()); }
int Hold::NumRedoSteps() { return int(S().redo.size()); }

std::string Hold::UndoStepLabel(int i) { return IndexOk(i) ? S().undo[size_t(i)].label : std::string(); }
bool Hold::UndoStepHasLabel(int i) { return IndexOk(i) && S().undo[size_t(i)].hasLabel; }
int Hold::UndoStepRecordCount(int i) { return IndexOk(i) ? int(S().undo[size_t(i)].records.size()) : 0; }

std::string Hold::UndoStepRecordDescription(int i, int record) {
    if (!IndexOk(i)) return std::string();
    auto& records = S().undo[size_t(i)].records;
    if (record < 0 || record >= int(records.size())) return std::string();
    return records[size_t(record)]->Description().str();
}

std::string Hold::LastUndoLabel() { return S().undo.empty() ? std::string() : S().undo.back().label; }
std::string Hold::NextRedoLabel() { return S().redo.empty() ? std::string() : S().redo.back().label; }

int Hold::NumPendingRecords() { return int(S().pending.size()); }

unsigned long long Hold::HistoryMoves() { return S().moves; }

void Hold::ClearHistory() {
    HoldState& s = S();
    ++s.moves;
    std::vector<Step> undo, redo;
    undo.swap(s.undo);
    redo.swap(s.redo);
    // Newest first, so that records release objects in the reverse order of
    // their making.
    while (!undo.empty()) undo.pop_back();
    while (!redo.empty()) redo.pop_back();
}

void Hold::SetUndoLimit(int steps) {
    S().undoLimit = steps < 0 ? 0 : steps;
    TrimHistory();
}

int Hold::GetUndoLimit() { return S().undoLimit; }

void Hold::SetUndoOffered(bool offered) { S().undoOffered = offered; }
bool Hold::UndoOffered() { return S().undoOffered; }

void Hold::Reset() {
    while (GetBeginDepth() > 0) Cancel();
    HoldState& s = S();
    s.suspended = 0;
    s.restoring = false;
    s.redoing = false;
    ClearHistory();
}
