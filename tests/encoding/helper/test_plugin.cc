// A video plug-in (type 2) that the plug-in tests load through the dispatcher.
#include <platform/nuqruntime.h>

#include <cstring>

namespace
{
nuqPluginParams g_params;
nuqPluginCallback g_codec[13];

nuqStatus Init(void *, void *)
{
    return 0;
}
nuqStatus Close(void *)
{
    return 0;
}
nuqStatus GetParam(void *, nuqPluginParams *par)
{
    *par = g_params;
    return 0;
}
nuqStatus Execute(void *, void *, UINT32, UINT32)
{
    return 0;
}
nuqStatus Free(void *, void *, nuqStatus)
{
    return 0;
}
nuqStatus Codec(void *, void *, void *)
{
    return 0;
}
} // namespace

extern "C" __attribute__((visibility("default"))) nuqStatus CreatePlugin(nuqPluginUID uid, nuqPlugin *plugin)
{
    std::memset(&g_params, 0, sizeof(g_params));
    g_params.PluginUID = uid;
    g_params.PluginVersion = 3;
    g_params.Type = 2;
    g_params.CodecId = NUQ_CODEC_JPEG;
    g_params.APIVersion.Version = 0x00010013;
    for (int i = 0; i <= 6; ++i)
        g_codec[i] = &Codec;
    std::memset(plugin, 0, sizeof(*plugin));
    plugin->PluginInit = &Init;
    plugin->PluginClose = &Close;
    plugin->GetPluginParam = &GetParam;
    plugin->Execute = &Execute;
    plugin->FreeResources = &Free;
    plugin->Codec = g_codec;
    return 0;
}
