#pragma once

class QLabel;
class QObject;
class QWidget;

// The programs' status-bar panes: a sunken label at least the given width and as wide as its
// text (0: no design width; the pane added with a stretch takes what is left),
// and the narrow bold "?" pane that shows or hides the log; `clickWatcher` filters its clicks.
QLabel *StatusPane(QWidget *parent, const char *objectName, int width);
QLabel *LogViewPane(QWidget *parent, QObject *clickWatcher);
