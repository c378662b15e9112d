// Reading order of a panel's controls, for the Tab key.
#include "window/panels/main/ReadingOrder.h"

#include <algorithm>
#include <functional>

#include "window/toolkit/UserInterface.h"

namespace {

// Pixels two boxes may overlap and still be read one after the other: the
// designed places leave fields a few pixels into the next row.
constexpr int kOverlap = 3;

// A box of the panel, with the boxes a group holds.
struct Node {
  const PlacedBox* box = nullptr;
  std::vector<Node*> members;
  int Top() const { return box->top; }
  int Left() const { return box->left; }
  int Bottom() const { return box->top + std::max(0, box->height); }
  int Right() const { return box->left + std::max(0, box->width); }
  long Area() const { return long(std::max(0, box->height)) * std::max(0, box->width); }
};

bool Holds(const Node& group, const Node& inner) {
  return inner.Top() >= group.Top() - kOverlap && inner.Left() >= group.Left() - kOverlap &&
         inner.Bottom() <= group.Bottom() + kOverlap && inner.Right() <= group.Right() + kOverlap;
}

// An empty strip at least this wide parts two sections of a panel (a
// section of fields beside another), which are read one after the other;
// the fields of one row stand closer.
constexpr int kGutter = 30;

// nodes cut into runs that no box spans: bands (across) or columns; with
// gap, only where an empty strip that wide lies between two runs.
std::vector<std::vector<Node*>> Cut(std::vector<Node*> nodes, bool columns, int gap = 0) {
  const auto start = [columns](const Node* n) { return columns ? n->Left() : n->Top(); };
  const auto stop = [columns](const Node* n) { return columns ? n->Right() : n->Bottom(); };
  std::stable_sort(nodes.begin(), nodes.end(), [&](const Node* a, const Node* b) { return start(a) < start(b); });
  std::vector<std::vector<Node*>> runs;
  int end = 0;
  for (Node* n : nodes) {
    if (runs.empty() || start(n) >= (gap > 0 ? end + gap : end - kOverlap)) {
      runs.emplace_back();
      end = stop(n);
    }
    runs.back().push_back(n);
    end = std::max(end, stop(n));
  }
  return runs;
}

void Read(const std::vector<Node*>& nodes, std::vector<int>* out);

void Emit(const Node* n, std::vector<int>* out) {
  if (n->box->group) Read(n->members, out);
  else out->push_back(n->box->id);
}

void Read(const std::vector<Node*>& nodes, std::vector<int>* out) {
  if (nodes.empty()) return;
  if (nodes.size() == 1) return Emit(nodes.front(), out);
  // Sections parted by an empty strip: one above the other, then side by
  // side (each of several rows: a single row beside others is read with
  // the row it stands in); then rows, bands that no box spans; each read
  // as a whole.
  for (const auto& [columns, gap] : {std::pair{false, kGutter}, std::pair{true, kGutter}, std::pair{false, 0}}) {
    const std::vector<std::vector<Node*>> runs = Cut(nodes, columns, gap);
    if (runs.size() < 2) continue;
    if (columns && std::any_of(runs.begin(), runs.end(), [](const std::vector<Node*>& run) {
          return Cut(run, false).size() < 2;
        }))
      continue;
    for (const std::vector<Node*>& run : runs) Read(run, out);
    return;
  }
  // A box that spans the rows beside it (a table, a tree, a tab control)
  // parts the boxes left of it from the others, or those right of it; in
  // a single row this reads the boxes left to right.
  const Node* tall = *std::max_element(nodes.begin(), nodes.end(), [](const Node* a, const Node* b) {
    return a->Bottom() - a->Top() != b->Bottom() - b->Top() ? a->Bottom() - a->Top() < b->Bottom() - b->Top()
                                                            : a->Left() > b->Left();
  });
  for (bool leftOfIt : {true, false}) {
    std::vector<Node*> first, second;
    for (Node* n : nodes) {
      const bool apart = n != tall && (leftOfIt ? n->Right() <= tall->Left() + kOverlap
                                                : n->Left() >= tall->Right() - kOverlap);
      (apart == leftOfIt ? first : second).push_back(n);
    }
    if (first.empty() || second.empty()) continue;
    Read(first, out);
    Read(second, out);
    return;
  }
  const std::vector<std::vector<Node*>> columns = Cut(nodes, true);
  if (columns.size() > 1) {
    for (const std::vector<Node*>& column : columns) Read(column, out);
    return;
  }
  std::vector<Node*> sorted = nodes;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) {
    return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
  });
  for (const Node* n : sorted) Emit(n, out);
}

}  // namespace

std::vector<int> ReadingOrder(const std::vector<PlacedBox>& boxes) {
  std::vector<Node> nodes(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) nodes[i].box = &boxes[i];
  // Each box goes to the smallest group that holds it (a larger one only).
  std::vector<Node*> top;
  for (Node& n : nodes) {
    Node* holder = nullptr;
    for (Node& g : nodes)
      if (g.box->group && &g != &n && g.Area() > n.Area() && Holds(g, n) && (!holder || g.Area() < holder->Area()))
        holder = &g;
    (holder ? holder->members : top).push_back(&n);
  }
  // A group that holds no control is no box to read.
  std::function<bool(const Node*)> holdsControl = [&](const Node* n) {
    if (!n->box->group) return true;
    return std::any_of(n->members.begin(), n->members.end(), holdsControl);
  };
  for (Node& n : nodes)
    n.members.erase(std::remove_if(n.members.begin(), n.members.end(), [&](const Node* m) { return !holdsControl(m); }),
                    n.members.end());
  top.erase(std::remove_if(top.begin(), top.end(), [&](const Node* m) { return !holdsControl(m); }), top.end());
  std::vector<int> out;
  if (!top.empty()) Read(top, &out);
  return out;
}

namespace {

#define CZ_READ_TRY(call)              \
  do {                                 \
    const int czReadStatus_ = (call);  \
    if (czReadStatus_ < 0) return czReadStatus_; \
  } while (0)

bool TakesFocus(int kind) {
  switch (kind) {
    case CTRL_STRING: case CTRL_NUMERIC: case CTRL_RING: case CTRL_TEXT_BOX: case CTRL_COMMAND_BUTTON:
    case CTRL_PICTURE_BUTTON: case CTRL_CHECK_BOX: case CTRL_RADIO_BUTTON: case CTRL_TOGGLE_BUTTON: case CTRL_TREE:
    case CTRL_TABLE: case CTRL_TAB:
      return true;
    default:
      return false;
  }
}

// A control's box on its panel with its outside label; a check box or
// radio button without a label is its box alone.
int PlacedBoxOf(int panel, int ctrl, int kind, PlacedBox* b) {
  const int attrs[] = {ATTR_TOP, ATTR_LEFT, ATTR_HEIGHT, ATTR_WIDTH};
  int* places[] = {&b->top, &b->left, &b->height, &b->width};
  for (int i = 0; i < 4; ++i) CZ_READ_TRY(GetCtrlAttribute(panel, ctrl, attrs[i], places[i]));
  char label[256] = "";
  int shown = 0;
  CZ_READ_TRY(GetCtrlAttribute(panel, ctrl, ATTR_LABEL_TEXT, label, sizeof label));
  CZ_READ_TRY(GetCtrlAttribute(panel, ctrl, ATTR_LABEL_VISIBLE, &shown));
  const bool box = kind == CTRL_CHECK_BOX || kind == CTRL_RADIO_BUTTON;
  if (box && label[0] == '\0') b->width = std::min(b->width, b->height);
  const bool outside = !box && kind != CTRL_COMMAND_BUTTON && kind != CTRL_PICTURE_BUTTON &&
                       kind != CTRL_TOGGLE_BUTTON && kind != CTRL_TEXT_MSG;
  if (!outside || label[0] == '\0' || !shown) return 0;
  int top = 0, left = 0, height = 0, width = 0;
  CZ_READ_TRY(GetCtrlAttribute(panel, ctrl, ATTR_LABEL_TOP, &top));
  CZ_READ_TRY(GetCtrlAttribute(panel, ctrl, ATTR_LABEL_LEFT, &left));
  CZ_READ_TRY(GetCtrlAttribute(panel, ctrl, ATTR_LABEL_HEIGHT, &height));
  CZ_READ_TRY(GetCtrlAttribute(panel, ctrl, ATTR_LABEL_WIDTH, &width));
  const int bottom = std::max(b->top + b->height, top + height), right = std::max(b->left + b->width, left + width);
  b->top = std::min(b->top, top);
  b->left = std::min(b->left, left);
  b->height = bottom - b->top;
  b->width = right - b->left;
  return 0;
}

}  // namespace

int PanelBuild_ReadingOrder(int panel) {
  std::vector<PlacedBox> boxes;
  for (int ctrl = GetNextCtrl(panel, 0); ctrl > 0; ctrl = GetNextCtrl(panel, ctrl)) {
    int kind = 0, background = VAL_TRANSPARENT;
    PlacedBox b;
    b.id = ctrl;
    if (GetCtrlAttribute(panel, ctrl, ATTR_CTRL_STYLE, &kind) < 0) return UI_ERR_BAD_CONTROL;
    if (kind == CTRL_TEXT_MSG && GetCtrlAttribute(panel, ctrl, ATTR_TEXT_BGCOLOR, &background) < 0)
      return UI_ERR_BAD_CONTROL;
    b.group = kind == CTRL_DECORATION || (kind == CTRL_TEXT_MSG && !(background & VAL_TRANSPARENT));
    if (!b.group && !TakesFocus(kind)) continue;
    const int status = PlacedBoxOf(panel, ctrl, kind, &b);
    if (status < 0) return status;
    boxes.push_back(b);
  }
  const std::vector<int> order = ReadingOrder(boxes);
  for (size_t i = 0; i < order.size(); ++i) {
    const int status = SetCtrlAttribute(panel, order[i], ATTR_CTRL_TAB_POSITION, static_cast<int>(i));
    if (status < 0) return status;
  }
  return 0;
}
