#pragma once

#include "FbConnection.h"
#include "TDm.h"

#include <QString>

// Test databases live behind aliases that scripts/test registers with the local server.
namespace TestDatabase {

FbConnectionParams params(const QString &alias);

// Drops the alias's database when it exists.
void drop(const QString &alias);

// Drops and re-creates the alias's database with the creation script; returns a connection to it.
FbConnection recreate(const QString &alias);

// Connects to the alias's existing database.
FbConnection connect(const QString &alias);

// Data-module options for a program under test: the test alias and its existing database file (so
// nothing is created), no pause after the settings dialog, a lock folder of the test's own.
TDm::Options dataModuleOptions(const QString &alias, const QString &applicationTitle, const QString &lockFolder);

} // namespace TestDatabase
