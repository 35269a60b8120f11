#pragma once
// Keyboard and screen-reader access for windows built from absolutely placed controls: their
// creation order is not what the eye sees, and labels sit beside their inputs without being
// tied to them.

#include <QString>
#include <vector>

class QWidget;

// Orders the Tab chain of `root`'s controls as they are read: rows from top to bottom (controls
// whose vertical extents overlap share a row), each row from left to right. The inner parts of
// a compound control (a combo box's edit, a table's viewport) keep their places.
void OrderFocusByPosition(QWidget* root);

// Gives every input of `root` that has no accessible name the text of the label in front of it
// on its row (or, failing that, right above it).
void NameControlsFromLabels(QWidget* root);

// The controls of `root` that Tab can reach, in the order of the Tab chain.
std::vector<QWidget*> TabChain(QWidget* root);

// The name a screen reader announces for the control.
QString AccessibleNameOf(QWidget* widget);
