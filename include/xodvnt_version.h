/*
 * XODVNT's version. The version in the top CMakeLists.txt (project VERSION)
 * is the one source: change both together. The test
 * Release.VersionHeaderMatchesTheProjectVersion fails while they differ.
 */
#ifndef XODVNT_VERSION_H
#define XODVNT_VERSION_H

#define XODVNT_VERSION_MAJOR 1
#define XODVNT_VERSION_MINOR 0
#define XODVNT_VERSION_PATCH 0
#define XODVNT_VERSION_STRING "1.0.0"

#endif /* XODVNT_VERSION_H */
