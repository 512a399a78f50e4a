// Media plug-in records of a dispatcher session and the factory that loads, verifies and registers them.
//
// Records come from the default plug-in library beside each candidate runtime, the machine's registry and
// plug-in folders (named by the plug-in's identifier) in the dispatcher module's own folder; the current
// user's key and the executable's folder are not used, and no plug-in is loaded from outside the dispatcher's
// or the system folder.
#pragma once

#include "encoding/nuqvector.h"

#include <platform/nuqruntime.h>

#include <cstdio>
#include <vector>

struct NUQ_DISP_HANDLE;

namespace Nuq
{

inline constexpr UINT32 kPluginPathUnits = 4096;

struct PluginDescriptionRecord
{
    nuqPluginParams params = {};
    WCHAR sPath[kPluginPathUnits] = {};
    WCHAR sName[2048] = {};
    bool onlyVersionRegistered = false;
    bool Default = false;
};

typedef NuqVector<PluginDescriptionRecord> PluginRecords;

// The records of one source, collected by its constructor for one API version.
class NuqPluginStorageBase : public PluginRecords
{
  public:
    explicit NuqPluginStorageBase(UINT32 apiVersion) : m_apiVersion(apiVersion)
    {
    }
    virtual ~NuqPluginStorageBase() = default;
    UINT32 ApiVersion() const
    {
        return m_apiVersion;
    }

  protected:
    UINT32 m_apiVersion;
};

// The default plug-in library beside the handle's runtime.
class NuqDefaultPlugins : public NuqPluginStorageBase
{
  public:
    NuqDefaultPlugins(UINT32 apiVersion, const NUQ_DISP_HANDLE *handle, UINT32 kind);
};

// Plug-ins of the machine's registry: of one runtime's dispatch sub-key, or of none (null sub-key).
class NuqPluginsInHive : public NuqPluginStorageBase
{
  public:
    NuqPluginsInHive(INT32 storage, const WCHAR *subKey, UINT32 apiVersion);
};

class NuqPluginsInFS : public NuqPluginStorageBase
{
  public:
    explicit NuqPluginsInFS(UINT32 apiVersion);
    // The folders searched are those in folder (ending in a separator).
    NuqPluginsInFS(UINT32 apiVersion, const WCHAR *folder);
    // Reads one "plugin.cfg" into the record (whose path holds the plug-in folder); true when it is complete.
    bool ParseFile(FILE *file, PluginDescriptionRecord &record);

  private:
    void Search(const WCHAR *folder);
    bool m_bIsVersionParsed = false;
    bool m_bIsAPIVersionParsed = false;
};

bool VerifyPlugin(const nuqPlugin &plugin, const PluginDescriptionRecord &record, nuqPluginParams &reported);

class NuqPluginFactory
{
  public:
    explicit NuqPluginFactory(NUQ_DISP_HANDLE *owner) : m_owner(owner)
    {
    }
    NuqPluginFactory(const NuqPluginFactory &) = delete;
    NuqPluginFactory &operator=(const NuqPluginFactory &) = delete;
    ~NuqPluginFactory();

    nuqStatus Create(const PluginDescriptionRecord &record);
    bool Destroy(const nuqPluginUID &uid);
    void Close();
    size_t Count() const
    {
        return m_records.size();
    }

  private:
    struct FactoryRecord
    {
        nuqPluginParams params;
        HMODULE module;
        nuqPlugin plugin;
    };
    void Unregister(const FactoryRecord &record);
    std::vector<FactoryRecord> m_records;
    NUQ_DISP_HANDLE *m_owner;
};

// The session's plug-in operations (its plug-in call table).
nuqStatus LoadVideoPlugin(nuqSession session, const nuqPluginUID *uid, UINT32 version);
nuqStatus LoadVideoPluginFromPath(nuqSession session, const nuqPluginUID *uid, UINT32 version, const char *path,
                                  UINT32 length);
nuqStatus UnloadVideoPlugin(nuqSession session, const nuqPluginUID *uid);
nuqStatus LoadAudioPlugin(nuqSession session, const nuqPluginUID *uid, UINT32 version);
nuqStatus UnloadAudioPlugin(nuqSession session, const nuqPluginUID *uid);

} // namespace Nuq
