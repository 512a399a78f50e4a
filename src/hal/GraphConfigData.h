// The two parsed graph files of a camera module: the descriptor tree and the settings tree.
#pragma once

#include "graph/gqmz_graphfiles.h"

struct GraphConfigData
{
    GQMZ::GraphFiles files;
};

// Parses the descriptor, then the settings file; null (the failing path traced) when either gives no tree.
GraphConfigData *ParseGraphConfigFiles(const char *descriptorPath, const char *settingsPath);
// Deletes both trees and the pair.
void DestroyGraphConfigData(GraphConfigData *pData);
