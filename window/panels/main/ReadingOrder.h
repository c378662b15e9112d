// The order the Tab key takes a panel's controls in: as the panel is read,
// top to bottom and left to right, a group's controls (those inside a frame
// or a coloured band) before the controls after the group.
#pragma once

#include <vector>

// A control's box on its panel (pixels). group: a frame or band that holds
// controls; it takes no focus itself.
struct PlacedBox {
  int id = 0;
  int top = 0, left = 0, height = 0, width = 0;
  bool group = false;
};

// The ids of the boxes that are not groups, in reading order. The boxes are
// cut into sections that an empty strip 30 pixels wide parts, read top to
// bottom, then left to right (sections side by side of several rows each);
// a section into rows that no box spans, read
// top to bottom; a row that a tall box (a table, a tree, a tab control)
// spans, into the boxes left of it and the rest, or it and those right of
// it (in a row of fields: left to right); again and again. Boxes that nothing parts are
// read by their top, then their left. A group is read as one box, its
// controls (every box inside it, the innermost group holding a box) at its
// place. Boxes that overlap by up to 3 pixels still count as apart.
std::vector<int> ReadingOrder(const std::vector<PlacedBox>& boxes);

// Gives the controls of panel that take the keyboard focus their Tab
// positions in reading order (groups: decorations, and text messages on a
// background of their own); 0 or the first negative status.
int PanelBuild_ReadingOrder(int panel);
