// The capture dump files and the NVM file reload: the sensor name of the driver's record, the driver's
// description of its last raw capture and the raw file it left, and an NVM file. Input: u8 switches (1 raw dump,
// 2 maker-note dump), 16 bytes of sensor name, the 32-byte raw-capture reply, then the bytes of the raw file (also
// read back as an NVM file). Every dump must stay inside the dump folder and a kept raw file holds the header and
// the whole raw file.
#include "cipr/ka_cipr_dumpfile.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/SensorNvm.h"
#include "tests/ctrl3a/ks_control_stub.h"

#include <platform/files.h>
#include <platform/oleauto.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

class Driver final : public KsControlStub
{
  public:
    explicit Driver(const uint8_t *reply) : m_reply(reply)
    {
    }
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG length,
                                         ULONG *returned) override
    {
        *returned = 0;
        if (property->Id != 2 || data == nullptr || length < 32)
            return E_NOTIMPL;
        memcpy(data, m_reply, 32);
        *returned = 32;
        return S_OK;
    }

  private:
    const uint8_t *m_reply;
};

class Controller final : public CAdvCI3A
{
  public:
    Controller(const CAdvCISensorInfo &info, IKsControl *control) : CAdvCI3A(nullptr, &info, nullptr, nullptr)
    {
        m_ksControl = control;
    }
    ~Controller() override
    {
        m_ksControl = nullptr;
        DestroyMakerNote();
    }
};

const fs::path &Root()
{
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "orvex-capture-fuzz-XXXXXX").string();
        const char *made = mkdtemp(pattern.data());
        const fs::path path = made != nullptr ? fs::path(made) : fs::temp_directory_path() / "orvex-capture-fuzz";
        fs::create_directories(path / "c");
        OrvexSetSysRoot(path.c_str());
        return path;
    }();
    return root;
}

uintmax_t CountFiles(const fs::path &folder)
{
    uintmax_t n = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        n += it->is_regular_file() ? 1 : 0;
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 + 16 + 32)
        return 0;
    const fs::path &root = Root();
    const fs::path camera = root / "c" / "ProgramData" / "Orvex" / "Camera";
    std::error_code error;
    // The camera folder as the service makes it: nothing is dumped to or read from a folder a user made.
    fs::remove_all(camera, error);
    ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\x");

    CAdvCISensorInfo info = {};
    memcpy(info.sensorName, data + 1, 16);
    const uint8_t *reply = data + 17;
    const uint8_t *raw = data + 49;
    const size_t rawSize = size - 49;
    Driver driver(reply);
    Controller controller(info, &driver);
    controller.CreateMakerNote();
    controller.SetTuningValue(&TUNING_RAW_DUMP, data[0] & 1);
    controller.SetTuningValue(&TUNING_MAKER_NOTE_DUMP, data[0] & 2);

    // The raw file under the name the reply gives, as the driver would leave it.
    char name[15] = {};
    controller.GetDumpSensorName(name, sizeof(name));
    INT32 index;
    UINT32 width, height, value;
    INT64 stamp;
    memcpy(&index, reply + 4, 4);
    memcpy(&width, reply + 8, 4);
    memcpy(&height, reply + 12, 4);
    memcpy(&value, reply + 16, 4);
    memcpy(&stamp, reply + 24, 8);
    const std::string rawName = std::string(name) + "_" + std::to_string(index) + "_" + std::to_string(width) + "x" +
                                std::to_string(height) + "_" + std::to_string(value) + "_" + std::to_string(stamp) +
                                ".raw";
    {
        std::ofstream out(camera / rawName, std::ios::binary);
        out.write(reinterpret_cast<const char *>(raw), static_cast<std::streamsize>(rawSize));
    }
    controller.DumpCaptureFiles(stamp, value);

    // Nothing outside the camera folder, nothing below "dump" but its own files.
    if (CountFiles(root) != CountFiles(camera))
        __builtin_trap();
    BSTR kept = nullptr;
    if (SUCCEEDED(controller.GetDumpFileName(&TUNING_DUMP_FILE_RAW, &kept)))
    {
        Ci3ABufferDescriptor header = {};
        if (FAILED(controller.BuildRawHeader(&header, width, height, 0)) ||
            fs::file_size(camera / "dump" / rawName) != header.size + rawSize || rawSize == 0)
            __builtin_trap();
        SysFreeString(kept);
    }

    // The same bytes as an NVM file.
    const fs::path nvm = camera / "nvm.bin";
    fs::rename(camera / rawName, nvm, error);
    const std::wstring nvmName = nvm.wstring();
    if (SUCCEEDED(controller.LoadNvmFromFile(nvmName.c_str())))
    {
        const CSensorNvm *image = controller.GetNvm();
        if (image == nullptr || image->GetDataSize() != rawSize ||
            (rawSize != 0 && memcmp(image->GetData(), raw, rawSize) != 0))
            __builtin_trap();
    }
    else if (rawSize != 0 && rawSize <= kSensorNvmMaxSize)
        __builtin_trap();
    return 0;
}
