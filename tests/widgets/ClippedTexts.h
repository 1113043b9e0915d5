#pragma once

#include <QStringList>

class QWidget;

// The texts a window shows only in part: labels, button texts, group titles, tick-box texts,
// the hints of empty boxes, the current entry of drop-downs, spin and time boxes, and the
// titles of data grids. One line per cut-off text, naming the control and the pixels missing;
// empty when everything is whole. Only what is shown counts (hidden controls are skipped).
QStringList ClippedTexts(const QWidget *window);
