/*
 * Allocates and frees the heap object that holds both graph file trees. The manager's custom key
 * table goes into the load together with the two paths, and a failed load leaves the caller
 * nothing to release.
 */
#include "hal/GraphConfigData.h"
#include "hal/GraphConfigManager.h"

#include "common/Tracing.h"

#include <new>

GraphConfigData *ParseGraphConfigFiles(const char *descriptorPath, const char *settingsPath)
{
    if (descriptorPath == nullptr || settingsPath == nullptr)
        return nullptr;
    auto *data = new (std::nothrow) GraphConfigData();
    if (data == nullptr)
        return nullptr;
    if (data->files.Load(descriptorPath, settingsPath, GraphConfigManager::CustomKeys()) != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "ParseGraphConfigFiles %s or %s gave no tree", descriptorPath, settingsPath);
        delete data;
        return nullptr;
    }
    return data;
}

void DestroyGraphConfigData(GraphConfigData *pData)
{
    delete pData;
}
