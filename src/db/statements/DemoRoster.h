#pragma once

#include <QStringList>

class FbConnection;

// A small roster for trying a fresh database: about a dozen students that between them give every
// verdict of a card check, and the default meal times when none are stored. Everything goes in one
// transaction. Throws FbError, also when TB_CUSTOMER already holds a student (nothing is written then).
// Returns one line per student: card number, a tab, what the student demonstrates.
QStringList SeedDemoRoster(FbConnection &db);
