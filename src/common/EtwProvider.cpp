#include "common/EtwProvider.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{
constexpr ULONGLONG kAnalytic = ETW_KEYWORD_DEVICEMFT | ETW_KEYWORD_CHANNEL_ANALYTIC;
constexpr ULONGLONG kDebug = ETW_KEYWORD_DEVICEMFT | ETW_KEYWORD_CHANNEL_DEBUG;

constexpr EtwFieldInfo kPluginMessage[] = {{"PluginMessage", EtwFieldType::AnsiString}};
constexpr EtwFieldInfo kPluginError[] = {{"PluginError", EtwFieldType::AnsiString}};
constexpr EtwFieldInfo kProbe3A[] = {{"flow", EtwFieldType::AnsiString}, {"bufid", EtwFieldType::UInt64}};
constexpr EtwFieldInfo kProbeStream[] = {{"func", EtwFieldType::AnsiString},     {"msg", EtwFieldType::AnsiString},
                                         {"stream_id", EtwFieldType::UInt64},    {"buf_id", EtwFieldType::UInt64},
                                         {"snr_id", EtwFieldType::UInt32},       {"hr", EtwFieldType::Int64},
                                         {"stream_state", EtwFieldType::UInt32}, {"width", EtwFieldType::UInt32},
                                         {"height", EtwFieldType::UInt32},       {"fps", EtwFieldType::UInt32}};
constexpr EtwFieldInfo kProbeS2S[] = {{"msg", EtwFieldType::AnsiString},
                                      {"width", EtwFieldType::UInt32},
                                      {"height", EtwFieldType::UInt32},
                                      {"linear_quality_size", EtwFieldType::UInt32}};
constexpr EtwFieldInfo kProbeL2P[] = {{"msg", EtwFieldType::AnsiString},
                                      {"width", EtwFieldType::UInt32},
                                      {"height", EtwFieldType::UInt32},
                                      {"stream_id", EtwFieldType::UInt64}};
constexpr EtwFieldInfo kAeRes[] = {{"func_name", EtwFieldType::AnsiString},
                                   {"ET_ms", EtwFieldType::Float},
                                   {"AG", EtwFieldType::Float},
                                   {"DG", EtwFieldType::Float},
                                   {"ISO", EtwFieldType::UInt32},
                                   {"aperture", EtwFieldType::Float},
                                   {"total_EXP", EtwFieldType::UInt32}};
constexpr EtwFieldInfo kAfRes[] = {{"func_name", EtwFieldType::AnsiString}, {"timestamp", EtwFieldType::UInt64},
                                   {"action", EtwFieldType::UInt32},        {"status", EtwFieldType::UInt32},
                                   {"distance", EtwFieldType::UInt32},      {"next_vcm", EtwFieldType::UInt32},
                                   {"if_use_ast", EtwFieldType::UInt32},    {"if_LFR", EtwFieldType::UInt32}};
constexpr EtwFieldInfo kAwbRes[] = {{"func_name", EtwFieldType::AnsiString}, {"accurate_r", EtwFieldType::Float},
                                    {"accurate_b", EtwFieldType::Float},     {"final_r", EtwFieldType::Float},
                                    {"final_b", EtwFieldType::Float},        {"CCT_est", EtwFieldType::UInt32},
                                    {"dist_CVG", EtwFieldType::Float}};
constexpr EtwFieldInfo kEvent3A[] = {
    {"func", EtwFieldType::AnsiString}, {"msg", EtwFieldType::AnsiString}, {"bufid", EtwFieldType::UInt32}};
constexpr EtwFieldInfo kConverge[] = {
    {"func", EtwFieldType::AnsiString}, {"msg", EtwFieldType::AnsiString}, {"val", EtwFieldType::UInt32}};

//                                      Id, Version, Channel, Level, Opcode, Task, Keyword
constexpr EVENT_DESCRIPTOR kVerbose = {1, 0, ETW_CHANNEL_DEBUG, TRACE_LEVEL_VERBOSE, 0, ETW_TASK_NONE, kDebug};
constexpr EVENT_DESCRIPTOR kInfo = {2, 0, ETW_CHANNEL_ANALYTIC, TRACE_LEVEL_INFORMATION, 0, ETW_TASK_NONE, kAnalytic};
constexpr EVENT_DESCRIPTOR kWarning = {3, 0, ETW_CHANNEL_ANALYTIC, TRACE_LEVEL_WARNING, 0, ETW_TASK_NONE, kAnalytic};
constexpr EVENT_DESCRIPTOR kError = {4, 0, ETW_CHANNEL_ANALYTIC, TRACE_LEVEL_ERROR, 0, ETW_TASK_NONE, kAnalytic};
constexpr EVENT_DESCRIPTOR kCritical = {5, 0, ETW_CHANNEL_ANALYTIC, TRACE_LEVEL_CRITICAL, 0, ETW_TASK_NONE, kAnalytic};

const EtwEventInfo kEvents[] = {
    {kVerbose, "DMFT:VERBOSE: %1", 1, kPluginMessage},
    {kInfo, "DMFT:INFO:%1", 1, kPluginMessage},
    {kWarning, "DMFT:WARNING: %1", 1, kPluginMessage},
    {kError, "DMFT:ERROR: %1", 1, kPluginError},
    {kCritical, "DMFT:CRITICAL: %1", 1, kPluginError},
    {{101, 1, 0, 0, 0, ETW_TASK_PROBE_3A, ETW_KEYWORD_PROBE}, "PROBE_3A:", 2, kProbe3A},
    {{102, 1, 0, 0, 0, ETW_TASK_PROBE_STREAM, ETW_KEYWORD_PROBE}, "PROBE_STREAM:", 10, kProbeStream},
    {{103, 1, 0, 0, 0, ETW_TASK_PROBE_S2S, ETW_KEYWORD_PROBE}, "PROBE_S2S:", 4, kProbeS2S},
    {{104, 1, 0, 0, 0, ETW_TASK_PROBE_L2P, ETW_KEYWORD_PROBE}, "PROBE_L2P:", 4, kProbeL2P},
    {{201, 1, 0, 0, 0, ETW_TASK_O3ARES_AE, ETW_KEYWORD_O3A}, "AE RES", 7, kAeRes},
    {{202, 1, 0, 0, 0, ETW_TASK_O3ARES_AF, ETW_KEYWORD_O3A}, "AF RES", 8, kAfRes},
    {{203, 1, 0, 0, 0, ETW_TASK_O3ARES_AWB, ETW_KEYWORD_O3A}, "AWB RES", 7, kAwbRes},
    {{204, 1, 0, 0, 0, ETW_TASK_EVENT_3A, ETW_KEYWORD_EVENT}, "EVENT_3A:", 3, kEvent3A},
    {{205, 2, 0, 0, 0, ETW_TASK_O3ACONV_AE, ETW_KEYWORD_O3A}, "AE converge", 3, kConverge},
    {{206, 2, 0, 0, 0, ETW_TASK_O3ACONV_AF, ETW_KEYWORD_O3A}, "AF converge", 3, kConverge},
    {{207, 2, 0, 0, 0, ETW_TASK_O3ACONV_AWB, ETW_KEYWORD_O3A}, "AWB converge", 3, kConverge},
};

struct ClassInfo
{
    UCHAR level;
    ULONGLONG keyword;
};
constexpr ClassInfo kClasses[ETW_CLASS_COUNT] = {
    {TRACE_LEVEL_VERBOSE, kDebug},
    {TRACE_LEVEL_INFORMATION, kAnalytic},
    {TRACE_LEVEL_WARNING, kAnalytic},
    {TRACE_LEVEL_ERROR, kAnalytic},
    {TRACE_LEVEL_CRITICAL, kAnalytic},
    {0, ETW_KEYWORD_PROBE},
    {0, ETW_KEYWORD_O3A},
    {0, ETW_KEYWORD_EVENT},
};

struct NamedValue
{
    unsigned long long value;
    const char *name;
};
constexpr NamedValue kKeywordNames[] = {{ETW_KEYWORD_DEVICEMFT, "DeviceMFT"},
                                        {ETW_KEYWORD_MFT0, "MFT0"},
                                        {ETW_KEYWORD_PSYSUSER, "PsysUser"},
                                        {ETW_KEYWORD_VXK, "VXK"},
                                        {ETW_KEYWORD_LIBKAQMZ, "LibKAQMZ"},
                                        {ETW_KEYWORD_PROBE, "PROBE"},
                                        {ETW_KEYWORD_O3A, "O3A"},
                                        {ETW_KEYWORD_EVENT, "EVENT"}};
constexpr NamedValue kTaskNames[] = {
    {ETW_TASK_PROBE_3A, "PROBE_3A"},       {ETW_TASK_PROBE_STREAM, "PROBE_STREAM"}, {ETW_TASK_PROBE_S2S, "PROBE_S2S"},
    {ETW_TASK_O3ARES_AE, "O3ARES_AE"},     {ETW_TASK_O3ARES_AF, "O3ARES_AF"},       {ETW_TASK_O3ARES_AWB, "O3ARES_AWB"},
    {ETW_TASK_EVENT_3A, "EVENT_3A"},       {ETW_TASK_O3ACONV_AE, "O3ACONV_AE"},     {ETW_TASK_O3ACONV_AF, "O3ACONV_AF"},
    {ETW_TASK_O3ACONV_AWB, "O3ACONV_AWB"}, {ETW_TASK_PROBE_L2P, "PROBE_L2P"}};
constexpr NamedValue kLevelNames[] = {
    {1, "win:Critical"}, {2, "win:Error"}, {3, "win:Warning"}, {4, "win:Informational"}, {5, "win:Verbose"}};

const char *NameOf(const NamedValue *table, size_t count, unsigned long long value)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (table[i].value == value)
        {
            return table[i].name;
        }
    }
    return nullptr;
}

const char *FieldTypeName(EtwFieldType type)
{
    switch (type)
    {
    case EtwFieldType::AnsiString:
        return "win:AnsiString";
    case EtwFieldType::UInt32:
        return "win:UInt32";
    case EtwFieldType::UInt64:
        return "win:UInt64";
    case EtwFieldType::Int64:
        return "win:Int64";
    case EtwFieldType::Float:
        return "win:Float";
    }
    return "win:Binary";
}

std::string FormatField(const EtwFieldInfo &field, const EVENT_DATA_DESCRIPTOR &data)
{
    const void *p = reinterpret_cast<const void *>(static_cast<ULONG_PTR>(data.Ptr));
    char text[64] = {};
    switch (field.type)
    {
    case EtwFieldType::AnsiString: {
        const char *s = static_cast<const char *>(p);
        if (s == nullptr || data.Size == 0 || s[data.Size - 1] != '\0')
        {
            return "?";
        }
        return std::string(s);
    }
    case EtwFieldType::UInt32:
        if (data.Size != sizeof(UINT32))
        {
            return "?";
        }
        {
            UINT32 v;
            std::memcpy(&v, p, sizeof(v));
            std::snprintf(text, sizeof(text), "%" PRIu32, v);
        }
        break;
    case EtwFieldType::UInt64:
        if (data.Size != sizeof(UINT64))
        {
            return "?";
        }
        {
            UINT64 v;
            std::memcpy(&v, p, sizeof(v));
            std::snprintf(text, sizeof(text), "%" PRIu64, v);
        }
        break;
    case EtwFieldType::Int64:
        if (data.Size != sizeof(INT64))
        {
            return "?";
        }
        {
            INT64 v;
            std::memcpy(&v, p, sizeof(v));
            std::snprintf(text, sizeof(text), "%" PRId64, v);
        }
        break;
    case EtwFieldType::Float:
        if (data.Size != sizeof(float))
        {
            return "?";
        }
        {
            float v;
            std::memcpy(&v, p, sizeof(v));
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
        }
        break;
    }
    return text;
}
} // namespace

const EVENT_DESCRIPTOR DMFT_EVENT_VERBOSE = kEvents[0].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_INFO = kEvents[1].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_WARNING = kEvents[2].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_ERROR = kEvents[3].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_CRITICAL = kEvents[4].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_PROBE_3A = kEvents[5].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_PROBE_STREAM = kEvents[6].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_PROBE_S2S = kEvents[7].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_PROBE_L2P = kEvents[8].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_AE_RES = kEvents[9].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_AF_RES = kEvents[10].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_AWB_RES = kEvents[11].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_3A = kEvents[12].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_AE_CONVERGE = kEvents[13].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_AF_CONVERGE = kEvents[14].descriptor;
const EVENT_DESCRIPTOR DMFT_EVENT_AWB_CONVERGE = kEvents[15].descriptor;

const EtwEventInfo *EtwFindEvent(USHORT id)
{
    for (const EtwEventInfo &e : kEvents)
    {
        if (e.descriptor.Id == id)
        {
            return &e;
        }
    }
    return nullptr;
}

UCHAR EtwClassLevel(ULONG enableClass)
{
    return enableClass < ETW_CLASS_COUNT ? kClasses[enableClass].level : 0;
}

ULONGLONG EtwClassKeyword(ULONG enableClass)
{
    return enableClass < ETW_CLASS_COUNT ? kClasses[enableClass].keyword : 0;
}

ULONG EtwComputeEnableBits(UCHAR level, ULONGLONG matchAnyKeyword, ULONGLONG matchAllKeyword)
{
    ULONG bits = 0;
    for (ULONG i = 0; i < ETW_CLASS_COUNT; ++i)
    {
        const ClassInfo &c = kClasses[i];
        const bool levelOn = level == 0 || level >= c.level;
        const bool anyOn = (c.keyword & matchAnyKeyword) != 0;
        const bool allOn = (c.keyword & matchAllKeyword) == matchAllKeyword;
        if (levelOn && anyOn && allOn)
        {
            bits |= 1u << i;
        }
    }
    return bits;
}

std::string EtwFormatEvent(const EVENT_DESCRIPTOR &descriptor, ULONG fieldCount, const EVENT_DATA_DESCRIPTOR *fields)
{
    const EtwEventInfo *info = EtwFindEvent(descriptor.Id);
    if (info == nullptr)
    {
        return "event " + std::to_string(descriptor.Id);
    }
    std::string line;
    const std::string message = info->message;
    const size_t placeholder = message.find("%1");
    if (placeholder != std::string::npos)
    {
        // The printf-style events carry their text as the one field.
        const std::string text =
            fieldCount >= 1 && fields != nullptr ? FormatField(info->fields[0], fields[0]) : std::string("?");
        return message.substr(0, placeholder) + text + message.substr(placeholder + 2);
    }
    line = message;
    for (ULONG i = 0; i < info->fieldCount; ++i)
    {
        line += ' ';
        line += info->fields[i].name;
        line += '=';
        line += (fields != nullptr && i < fieldCount) ? FormatField(info->fields[i], fields[i]) : std::string("?");
    }
    return line;
}

std::string EtwManifestText()
{
    char guid[40] = {};
    WCHAR wide[40] = {};
    StringFromGUID2(ORVEX_DMFT_PROVIDER_GUID, wide, 40);
    for (int i = 0; i < 39 && wide[i] != 0; ++i)
    {
        guid[i] = static_cast<char>(wide[i]);
    }

    std::string m;
    auto add = [&m](const std::string &s) { m += s + "\n"; };
    add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    add("<instrumentationManifest xmlns=\"http://schemas.microsoft.com/win/2004/08/events\" "
        "xmlns:win=\"http://manifests.microsoft.com/win/2004/08/windows/events\">");
    add(" <instrumentation>");
    add("  <events>");
    add(std::string("   <provider name=\"") + ORVEX_DMFT_PROVIDER_NAME + "\" guid=\"" + guid +
        "\" symbol=\"ORVEX_DMFT_PROVIDER_GUID\" resourceFileName=\"OrvexDeviceMFT.dll\" "
        "messageFileName=\"OrvexDeviceMFT.dll\">");
    add("    <channels>");
    add(std::string("     <channel name=\"") + ORVEX_DMFT_PROVIDER_NAME +
        "/Analytic\" chid=\"Analytic\" type=\"Analytic\" value=\"16\" enabled=\"false\"/>");
    add(std::string("     <channel name=\"") + ORVEX_DMFT_PROVIDER_NAME +
        "/Debug\" chid=\"Debug\" type=\"Debug\" value=\"17\" enabled=\"false\"/>");
    add("    </channels>");
    add("    <keywords>");
    for (const NamedValue &k : kKeywordNames)
    {
        char mask[32];
        std::snprintf(mask, sizeof(mask), "0x%llx", k.value);
        add(std::string("     <keyword name=\"") + k.name + "\" mask=\"" + mask + "\"/>");
    }
    add("    </keywords>");
    add("    <tasks>");
    for (const NamedValue &t : kTaskNames)
    {
        add(std::string("     <task name=\"") + t.name + "\" value=\"" + std::to_string(t.value) + "\"/>");
    }
    add("    </tasks>");
    add("    <templates>");
    for (const EtwEventInfo &e : kEvents)
    {
        add("     <template tid=\"T" + std::to_string(e.descriptor.Id) + "\">");
        for (ULONG i = 0; i < e.fieldCount; ++i)
        {
            add(std::string("      <data name=\"") + e.fields[i].name + "\" inType=\"" +
                FieldTypeName(e.fields[i].type) + "\"/>");
        }
        add("     </template>");
    }
    add("    </templates>");
    add("    <events>");
    for (const EtwEventInfo &e : kEvents)
    {
        const EVENT_DESCRIPTOR &d = e.descriptor;
        std::string line = "     <event value=\"" + std::to_string(d.Id) + "\" version=\"" + std::to_string(d.Version) +
                           "\" template=\"T" + std::to_string(d.Id) + "\"";
        if (d.Channel != 0)
        {
            line += std::string(" channel=\"") + (d.Channel == ETW_CHANNEL_DEBUG ? "Debug" : "Analytic") + "\"";
        }
        if (const char *level = NameOf(kLevelNames, ARRAYSIZE(kLevelNames), d.Level))
        {
            line += std::string(" level=\"") + level + "\"";
        }
        if (const char *task = NameOf(kTaskNames, ARRAYSIZE(kTaskNames), d.Task))
        {
            line += std::string(" task=\"") + task + "\"";
        }
        if (const char *keyword = NameOf(kKeywordNames, ARRAYSIZE(kKeywordNames), d.Keyword & 0xFFull))
        {
            line += std::string(" keywords=\"") + keyword + "\"";
        }
        line += " message=\"$(string.event." + std::to_string(d.Id) + ")\"/>";
        add(line);
    }
    add("    </events>");
    add("   </provider>");
    add("  </events>");
    add(" </instrumentation>");
    add(" <localization>");
    add("  <resources culture=\"en-US\">");
    add("   <stringTable>");
    for (const EtwEventInfo &e : kEvents)
    {
        add("    <string id=\"event." + std::to_string(e.descriptor.Id) + "\" value=\"" + e.message + "\"/>");
    }
    add("   </stringTable>");
    add("  </resources>");
    add(" </localization>");
    add("</instrumentationManifest>");
    return m;
}
