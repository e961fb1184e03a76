#pragma once
// Texts from a file or the database as the program shows them: in a message
// box, a label or a tooltip a value is cut to what a person can read (with
// "…"), however long it is stored; the stored value itself stays whole
// where it is. A box or a label lays out its whole text at once: a value of
// hundreds of thousands of characters would keep the window thread busy for
// minutes and make a box taller than any screen.

#include <QString>

namespace ShownText {

// The most characters a value shows on its own (a project number, a file
// name, a column name), and the most of one line of a box.
constexpr int kValueLength = 100;
constexpr int kLineLength = 400;
// The most lines, and characters in all, a box shows: a box of them fits
// on a small screen with its buttons.
constexpr int kBoxLines = 20;
constexpr int kBoxLength = 1000;

// value cut in its middle to at most most characters, "…" in place of what
// is left out (a path keeps its file name, a message its end); never half
// a character. Line breaks stay (see forBox()).
QString shortened(const QString &value, int most = kValueLength);

// The text of a box or a label: each value quoted in it (“…”)
// and each run of characters a line cannot break (a path, a long number in
// Latin letters) shortened to kValueLength, each line to kLineLength, at most kBoxLines lines and kBoxLength characters in all
// (the last line "…" when lines are left out).
QString forBox(const QString &text);

// The text of a tooltip: as forBox(), its lines broken every
// kTipLineLength characters (a tip does not wrap its lines itself).
constexpr int kTipLineLength = 80;
QString forTip(const QString &text);

}  // namespace ShownText
