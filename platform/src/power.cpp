#include <platform/power.h>

#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <string>

namespace
{
constexpr DWORD kHostStatus = 0x100;
std::atomic<DWORD> g_override{kHostStatus};

bool ReadWord(const std::string &path, std::string *word)
{
    FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    char text[32] = {};
    const bool read = std::fgets(text, sizeof(text), file) != nullptr;
    std::fclose(file);
    if (!read)
        return false;
    *word = text;
    while (!word->empty() && (word->back() == '\n' || word->back() == ' '))
        word->pop_back();
    return true;
}

BYTE HostAcLine()
{
    const std::string root = "/sys/class/power_supply/";
    DIR *folder = opendir(root.c_str());
    if (folder == nullptr)
        return AC_LINE_UNKNOWN;
    BYTE status = AC_LINE_UNKNOWN;
    while (dirent *entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string type, online;
        const std::string supply = root + entry->d_name;
        if (!ReadWord(supply + "/type", &type) || type != "Mains" || !ReadWord(supply + "/online", &online))
            continue;
        if (online == "1")
        {
            status = AC_LINE_ONLINE;
            break;
        }
        status = AC_LINE_OFFLINE;
    }
    closedir(folder);
    return status;
}
} // namespace

extern "C" BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status)
{
    if (status == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD forced = g_override.load();
    status->ACLineStatus = forced <= 0xFF ? static_cast<BYTE>(forced) : HostAcLine();
    status->BatteryFlag = 255;
    status->BatteryLifePercent = 255;
    status->SystemStatusFlag = 0;
    status->BatteryLifeTime = static_cast<DWORD>(-1);
    status->BatteryFullLifeTime = static_cast<DWORD>(-1);
    return TRUE;
}

extern "C" void OrvexSetAcLineStatus(DWORD status)
{
    g_override.store(status <= 0xFF ? status : kHostStatus);
}
