// orvexcam: loads the Device MFT library as the camera pipeline does and drives it against the simulated camera.
// Its commands and their forms are the table in forms.cpp; `orvexcam help [command]` prints it.
#include "cipr/ka_cipr_dumpfile.h"
#include "features/AdvCIExtControl.h"
#include "graph/gqmz_graphfiles.h"
#include "hal/GraphConfigManager.h"
#include "mft/dmftsettingsreport.h"
#include "mft/mftclsid.h"
#include "trace_filter.h"
#include "ulo/nvm/ka_nvm.h"

#include "forms.h"

#include <platform/com.h>
#include <platform/files.h>
#include <platform/mf.h>
#include <platform/module.h>
#include <platform/registry.h>
#include <platform/security.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID, REFIID, LPVOID *);
// DllCanUnloadNow, DllRegisterServer and DllUnregisterServer take no argument and return an
// HRESULT, so one type serves these three.
typedef HRESULT (*PFN_DllEntry)();

// Gives null when the module does not export the name. Library::Load tests its four results, so an
// entry added there needs a place in that test too.
template <class Fn> Fn EntryPoint(HMODULE module, const char *name)
{
    // Through the generic function type, as GetProcAddress results are cast on Windows.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Where the class registration is kept between runs; the registry loads it with the rest of the folder.
constexpr const char kRegistrationFile[] = "orvexdevicemft-class.reg";

// The graph files of the simulated module, where the transform opens them.
constexpr const char kGraphFolder[] = "c:/windows/system32/drivers/";
// This name and the settings name below are used three ways: prepare copies the files under them
// from the simulation data, kRootNeeds checks for them, and Graph opens them. The data folder and
// the installed folder therefore hold the same names.
constexpr const char kGraphDescriptor[] = "graph_descriptor.xml";
constexpr const char kGraphSettings[] = "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml";
// The module's NVM calibration image, installed beside the graph files for the simulated driver to hand out.
constexpr const char kNvmImage[] = "nvm_SIMS4K_QHWX9001.bin";
// The name the image has in the NVM data folder. Prepare installs it under kNvmImage instead, so a
// change of module name has to touch both constants.
constexpr const char kNvmGenerated[] = "SIMMOD01_nvm_v1.bin";
// The display driver's driver-store folder: its GPU compute runtime, and the media runtime beside it.
constexpr const char kRuntimeFolder[] =
    "C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexsimdisplay.inf_amd64_7e3d0001";
// Prepare writes the two runtimes under these names and kRootNeeds looks for them under the same
// ones, so the check cannot drift from what was installed.
constexpr const char kGpuRuntime[] = "ogfx11qvdrt64.so";
constexpr const char kMediaRuntime[] = "libnuqhw64.so";

// What prepare puts in the system root that a command cannot run without. Checked before the command runs, so that
// a root prepare has not filled is named as such, not met deep inside the transform or the media runtime.
struct RootFile
{
    const char *what;
    // A Windows-style folder that goes through OrvexMapPathA, or an empty string for a file named
    // relative to the system root itself.
    const char *folder;
    const char *name;
};
// With an empty folder the name carries its own subfolder: the path checked is the system root
// followed by registry/simcamera.reg. The message after a failed check names the parent of that
// path, the registry folder.
constexpr RootFile kDeviceNode = {"registry files", "", "registry/simcamera.reg"};
constexpr RootFile kDisplayNode = {"registry files", "", "registry/simdisplay.reg"};
constexpr RootFile kDescriptor = {"graph descriptor", kGraphFolder, kGraphDescriptor};
constexpr RootFile kSettings = {"graph settings", kGraphFolder, kGraphSettings};
constexpr RootFile kNvm = {"NVM image", kGraphFolder, kNvmImage};
constexpr RootFile kGpu = {"GPU runtime", kRuntimeFolder, kGpuRuntime};
constexpr RootFile kMedia = {"media runtime", kRuntimeFolder, kMediaRuntime};

// One command and the files that have to exist before it starts. RootPreparedFor reports the first
// missing file, so the order of the files decides which one the user hears about.
struct RootNeeds
{
    const char *command;
    std::vector<RootFile> files;
};
// A command without a row here runs with no check of the root. One that starts to use an installed
// file needs a row, or an unprepared root shows up as a failure somewhere inside that command.
const RootNeeds kRootNeeds[] = {
    {"graph", {kDescriptor, kSettings}},
    {"streams", {kDeviceNode, kDisplayNode, kDescriptor, kSettings, kNvm, kGpu, kMedia}},
    {"stream", {kDeviceNode, kDisplayNode, kDescriptor, kSettings, kNvm, kGpu, kMedia}},
    {"soak", {kDeviceNode, kDisplayNode, kDescriptor, kSettings, kNvm, kGpu, kMedia}},
    {"controls", {kDeviceNode, kDisplayNode, kDescriptor, kSettings, kNvm, kGpu, kMedia}},
    // media reports how the dispatcher searches for the runtime, a missing one too: only the root must be prepared.
    {"media", {kDisplayNode}},
    {"photo", {kMedia, kDisplayNode}},
};

// Goes to stderr because it is printed when a command line is refused. The forms asked for with
// help go to stdout.
void Usage()
{
    fprintf(stderr, "usage: orvexcam COMMAND [FORM]...; the commands:\n");
    for (const orvexcam::Command &c : orvexcam::Commands())
        fprintf(stderr, "  %-10s %s\n", c.name, c.what);
    fprintf(stderr, "orvexcam help [COMMAND] lists the forms each takes.\n");
}

// `orvexcam help [command]`: every command's forms, or one command's; an unknown command is an error.
int Help(int argc, char **argv)
{
    // The count covers only the words after `help`, so zero means the bare command and argv[0] is
    // the command asked about, not the program.
    if (argc == 0)
    {
        orvexcam::PrintAllForms(stdout);
        return 0;
    }
    if (argc == 1 && orvexcam::FindCommand(argv[0]) != nullptr)
    {
        orvexcam::PrintCommandForms(stdout, argv[0]);
        return 0;
    }
    fprintf(stderr, "orvexcam help: no command '%s'\n", argv[0]);
    Usage();
    return 2;
}

// Eight hexadecimal digits with the prefix take ten characters and the terminator, which fits the
// buffer. The cast to unsigned matters for failure codes, which are negative: E_FAIL prints as
// 0x80004005.
std::string HrText(HRESULT hr)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// A GUID in braces is 38 characters, so 39 with the terminator is exactly what StringFromGUID2
// needs; with a smaller buffer it writes nothing. The text is plain ASCII, so the cast of each
// character to char loses nothing.
std::string GuidText(REFGUID guid)
{
    WCHAR wide[39] = {};
    StringFromGUID2(guid, wide, ARRAYSIZE(wide));
    std::string text;
    for (const WCHAR *p = wide; *p != 0; ++p)
        text += static_cast<char>(*p);
    return text;
}

// For console output only, since it loses information: a character from 0x80 up becomes a question
// mark. A null pointer gives an empty string, so callers can pass an optional string without a
// test.
std::string Narrow(const WCHAR *text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += (*text < 0x80) ? static_cast<char>(*text) : '?';
    return out;
}

// The full key with the hive spelled out, as OrvexRegSaveFile is given it. PrintRegistration
// builds its own path without the hive, because RegGetValueW takes that as a handle.
std::string ClassKeyPath()
{
    return "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\" + GuidText(CLSID_OrvexDeviceMFT);
}

// An empty variable counts as unset, since paths built on an empty root would be relative to the
// current folder. The output is written only on success. Callers return 2 on failure, which makes
// main print the command's forms after this message.
bool SysRootFromEnvironment(std::string *root)
{
    const char *value = getenv("ORVEX_SYSROOT");
    if (value == nullptr || *value == '\0')
    {
        fprintf(stderr, "orvexcam: ORVEX_SYSROOT is not set; it names the system root to use\n");
        return false;
    }
    *root = value;
    return true;
}

// The loaded library and its entries; unloading is left to the caller so it can report DllCanUnloadNow first.
struct Library
{
    // Owned by this object and released by the destructor. Do not copy a Library: each copy would
    // free the same handle again.
    HMODULE module = nullptr;
    PFN_DllGetClassObject getClassObject = nullptr;
    PFN_DllEntry canUnloadNow = nullptr;
    PFN_DllEntry registerServer = nullptr;
    PFN_DllEntry unregisterServer = nullptr;

    // The module is kept even when an entry is missing, and the destructor then frees it, so the
    // failure path needs no cleanup of its own. The entries are valid only while this object
    // lives.
    bool Load(const std::string &path)
    {
        module = LoadLibraryA(path.c_str());
        if (module == nullptr)
        {
            fprintf(stderr, "orvexcam: cannot load %s (error %lu)\n", path.c_str(),
                    static_cast<unsigned long>(GetLastError()));
            return false;
        }
        getClassObject = EntryPoint<PFN_DllGetClassObject>(module, "DllGetClassObject");
        canUnloadNow = EntryPoint<PFN_DllEntry>(module, "DllCanUnloadNow");
        registerServer = EntryPoint<PFN_DllEntry>(module, "DllRegisterServer");
        unregisterServer = EntryPoint<PFN_DllEntry>(module, "DllUnregisterServer");
        // All four are required whatever the command, so info also refuses a library that lacks
        // the registration entries it never calls. The code after Load can then call any of them
        // without a test.
        if (getClassObject == nullptr || canUnloadNow == nullptr || registerServer == nullptr ||
            unregisterServer == nullptr)
        {
            fprintf(stderr, "orvexcam: %s lacks one of the four COM server entries\n", path.c_str());
            return false;
        }
        return true;
    }
    // Runs after the caller's last use of the library. Interface pointers obtained from it must be
    // released earlier, because their Release code lives in the module being unloaded.
    ~Library()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }
};

// The installed NVM image must be what the 3A library's parser takes.
bool CheckNvmImage(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an exception, so the parser gets
    // zero bytes and its status decides what is reported.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A view of the vector's bytes, not a copy: the vector has to stay alive and unchanged while
    // the parser reads through it.
    ka_binary_data data{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_nvm *nvm = nullptr;
    const int32_t status = ka_nvm_parse(&data, &nvm);
    if (status != 0)
    {
        fprintf(stderr, "orvexcam: the NVM image %s does not parse (status %d)\n", path.c_str(), status);
        return false;
    }
    printf("NVM image: version %d, %d bytes, %d lights, %dx%d shading grid\n", nvm->major_version,
           static_cast<int>(bytes.size()), nvm->num_lights, nvm->lsc_width, nvm->lsc_height);
    // Reached only after a successful parse, and after the summary above has read its fields from
    // the structure.
    ka_nvm_free(nvm);
    return true;
}

// The optional stand-ins (the computational-photography library, the vision library, the effects library, the GPU
// imaging-core and TNR7 libraries) go beside the modules whose code loads them, only when asked: the host (which
// links the system's libraries) and the transform the streaming commands install in the system root. A prepare
// without one takes it away again.
struct OptionalLibrary
{
    const char *what;
    const char *source;
    // The name given to the copy, whatever the source file is called. Prepare uses the same name
    // to find the copy it has to take away.
    const char *fileName;
};
constexpr OptionalLibrary kCpLibrary = {"computational-photography", ORVEXCAM_CP_LIBRARY, "libka_cp64.so"};
constexpr OptionalLibrary kVisionLibrary = {"vision", ORVEXCAM_RVK_LIBRARY, "rvk64.so"};
constexpr OptionalLibrary kEffectsLibrary = {"effects", ORVEXCAM_FX_LIBRARY, "yoqa.so"};
constexpr OptionalLibrary kImagingCoreLibrary = {"GPU imaging-core", ORVEXCAM_IC_LIBRARY, "orvexic.so"};
constexpr OptionalLibrary kTnr7Library = {"GPU TNR7", ORVEXCAM_TNR7_LIBRARY, "tnr7_qvd.so"};

// Without the install flag a missing file is the normal case: fs::remove returns false, nothing is
// printed and the function still returns true. Only a failed copy makes it return false, which
// stops the prepare.
bool InstallOptionalLibrary(const OptionalLibrary &library, bool install, const fs::path &folder)
{
    std::error_code ec;
    const fs::path target = folder / library.fileName;
    if (install)
    {
        fs::copy_file(library.source, target, fs::copy_options::overwrite_existing, ec);
        if (ec)
        {
            fprintf(stderr, "orvexcam: cannot install the %s library: %s\n", library.what, ec.message().c_str());
            return false;
        }
        printf("installed %s\n", target.c_str());
    }
    else if (fs::remove(target, ec))
        printf("removed %s\n", target.c_str());
    return true;
}

// Which of the optional stand-ins a prepare installs.
struct OptionalLibraries
{
    // The defaults are off, so a plain prepare removes what an earlier one installed. The tnr flag
    // stands for two libraries, the imaging core and TNR7, which are installed and removed
    // together.
    bool cp = false, vision = false, effects = false, tnr = false;
};

// The chain stops at the first library that fails, leaving the ones before it installed. Prepare
// calls this once for the host's own folder and once for the drivers folder, so both get the same
// set.
bool InstallOptionalLibraries(const OptionalLibraries &wanted, const fs::path &folder)
{
    return InstallOptionalLibrary(kCpLibrary, wanted.cp, folder) &&
           InstallOptionalLibrary(kVisionLibrary, wanted.vision, folder) &&
           InstallOptionalLibrary(kEffectsLibrary, wanted.effects, folder) &&
           InstallOptionalLibrary(kImagingCoreLibrary, wanted.tnr, folder) &&
           InstallOptionalLibrary(kTnr7Library, wanted.tnr, folder);
}

// The camera data tree as an installer leaves it: every folder of it with the service's rights (folders an earlier
// prepare made without them included), so that the system dumps there and reads from there.
bool GuardCameraTree(const fs::path &sysroot)
{
    // Allocated by the conversion call and handed to the caller, which has to return it with
    // LocalFree. The loop below has no early return, so the free at the end is reached even when a
    // folder fails.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(KA_CIPR_SERVICE_FOLDER_SDDL, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    const fs::path drive = sysroot / "c";
    const fs::path top = drive / "ProgramData" / "Orvex";
    std::error_code ec;
    // The list starts with the top folder because the recursive iterator yields only what lies
    // inside it. The folders are collected first, and the rights are changed after the walk is
    // over.
    std::vector<fs::path> folders{top};
    // Uses increment with an error code, as the plain ++ would throw. An error ends the walk and
    // stays in ec.
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory() && !it->is_symlink())
            folders.push_back(it->path());
    // If the walk broke off, the folders found so far still get their rights, but the function
    // reports failure. One refused folder likewise does not stop the others, so a single run names
    // each folder that failed.
    bool guarded = !ec;
    for (const fs::path &folder : folders)
    {
        // The security call takes a Windows path, so the host path is turned back into one. For
        // example ROOT/c/ProgramData/Orvex/Camera is ProgramData/Orvex/Camera relative to the
        // drive folder, and becomes C:\ProgramData\Orvex\Camera.
        std::string windows = "C:\\" + folder.lexically_relative(drive).string();
        std::replace(windows.begin(), windows.end(), '/', '\\');
        const std::wstring wide(windows.begin(), windows.end());
        if (!SetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor))
        {
            fprintf(stderr, "orvexcam: cannot give %s the service's rights\n", folder.c_str());
            guarded = false;
        }
    }
    LocalFree(descriptor);
    return guarded;
}

// Fills the system root step by step and stops at the first failure, leaving what was already
// installed. Copies overwrite and existing folders are accepted, so it can simply be run again. It
// returns 1 for a failed step and 2 only for a missing ORVEX_SYSROOT, where the command's forms
// are worth showing.
int Prepare(const OptionalLibraries &optional)
{
    std::error_code ec;
    // The link gives the path of the running program whatever the current folder or the way it was
    // started, and its parent is the folder the host's optional libraries go to.
    const fs::path host = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !InstallOptionalLibraries(optional, host.parent_path()))
        return 1;
    std::string root;
    if (!SysRootFromEnvironment(&root))
        return 2;
    const fs::path sysroot(root);
    const fs::path registry = sysroot / "registry";
    // The folders the system writes to or reads from: its registry files, the debug-dump roots.
    for (const fs::path &dir : {registry, sysroot / "c" / "ProgramData" / "Orvex" / "Camera",
                                sysroot / "c" / "Windows" / "System32", sysroot / "c" / "cache"})
    {
        // A folder that already exists is not an error here. Parents are made as needed, which is
        // how ProgramData/Orvex, the top of the guarded tree, comes to exist.
        fs::create_directories(dir, ec);
        if (ec)
        {
            fprintf(stderr, "orvexcam: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
            return 1;
        }
    }
    // Has to follow the folder creation above, because it walks the tree from ProgramData/Orvex
    // and fails if that folder is missing.
    if (!GuardCameraTree(sysroot))
        return 1;
    const fs::path source = fs::path(ORVEXCAM_SIM_DATA) / "registry";
    int copied = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(source, ec))
    {
        // Only regular files ending in .reg are taken and counted, so a folder holding nothing but
        // other files ends in the error below, not in an empty registry.
        if (!entry.is_regular_file() || entry.path().extension() != ".reg")
            continue;
        fs::copy_file(entry.path(), registry / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
        if (ec)
        {
            fprintf(stderr, "orvexcam: cannot copy %s: %s\n", entry.path().c_str(), ec.message().c_str());
            return 1;
        }
        printf("installed %s\n", (registry / entry.path().filename()).c_str());
        ++copied;
    }
    // Covers two cases: a folder that could not be opened, where the loop body never ran and ec is
    // set, and one that opened but held no registry file.
    if (ec || copied == 0)
    {
        fprintf(stderr, "orvexcam: no registry files found in %s\n", source.c_str());
        return 1;
    }
    // The graph descriptor and settings files go where the transform opens them; the transform the streaming
    // commands install lies there too.
    const fs::path drivers = OrvexMapPathA(kGraphFolder);
    // A failure here is not reported at once. It stays in ec, skips the optional libraries and the
    // copy, and is printed by the first pass of the loop below as a file that cannot be installed.
    fs::create_directories(drivers, ec);
    if (!ec && !InstallOptionalLibraries(optional, drivers))
        return 1;
    for (const char *name : {kGraphDescriptor, kGraphSettings})
    {
        const fs::path from = fs::path(ORVEXCAM_SIM_DATA) / "graph" / name;
        if (!ec)
            fs::copy_file(from, drivers / name, fs::copy_options::overwrite_existing, ec);
        if (ec)
        {
            fprintf(stderr, "orvexcam: cannot install %s: %s\n", from.c_str(), ec.message().c_str());
            return 1;
        }
        printf("installed %s\n", (drivers / name).c_str());
    }
    // The copy changes the name: the generated image is installed under the module's name, the one
    // kRootNeeds looks for.
    fs::copy_file(fs::path(ORVEXCAM_SIM_NVM) / kNvmGenerated, drivers / kNvmImage, fs::copy_options::overwrite_existing,
                  ec);
    if (ec)
    {
        fprintf(stderr, "orvexcam: cannot install the NVM image: %s\n", ec.message().c_str());
        return 1;
    }
    printf("installed %s\n", (drivers / kNvmImage).c_str());
    // Parses the installed copy, not the source, so a damaged image or a format the parser refuses
    // ends the prepare here.
    if (!CheckNvmImage(drivers / kNvmImage))
        return 1;
    // The multi-frame library is loaded from the transform's own folder only, never through the search path.
    fs::copy_file(ORVEXCAM_PLEXA_LIBRARY, drivers / "plexa_zebx.so", fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        fprintf(stderr, "orvexcam: cannot install the multi-frame library: %s\n", ec.message().c_str());
        return 1;
    }
    printf("installed %s\n", (drivers / "plexa_zebx.so").c_str());
    // The module's tuning files lie beside its graph files, where the driver's module record points the 3A
    // controller.
    int tuningFiles = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(ORVEXCAM_SIM_TUNING_FOLDER, ec))
    {
        const fs::path &from = entry.path();
        // The folder may hold other files, which are skipped without a message. Only .cpf and
        // .ulob files count toward the total that must not stay zero.
        if (!entry.is_regular_file() || (from.extension() != ".cpf" && from.extension() != ".ulob"))
            continue;
        fs::copy_file(from, drivers / from.filename(), fs::copy_options::overwrite_existing, ec);
        // Leaves ec set, so the test after the loop reports this failed copy together with an
        // unreadable or empty folder.
        if (ec)
            break;
        printf("installed %s\n", (drivers / from.filename()).c_str());
        ++tuningFiles;
    }
    if (ec || tuningFiles == 0)
    {
        // With an error code the system's text is shown. Without one the loop ended normally and
        // matched nothing, so the text is "none found".
        fprintf(stderr, "orvexcam: cannot install the tuning files from %s: %s\n", ORVEXCAM_SIM_TUNING_FOLDER,
                ec ? ec.message().c_str() : "none found");
        return 1;
    }
    // The display driver's GPU compute runtime goes into the driver-store folder its driver key names.
    const fs::path runtimeFolder = OrvexMapPathA(kRuntimeFolder);
    // As with the drivers folder, a failure is carried in ec past the copy and reported once
    // below, under the GPU runtime's name.
    fs::create_directories(runtimeFolder, ec);
    if (!ec)
        fs::copy_file(ORVEXCAM_QVD_RUNTIME, runtimeFolder / kGpuRuntime, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        fprintf(stderr, "orvexcam: cannot install the GPU runtime: %s\n", ec.message().c_str());
        return 1;
    }
    printf("installed %s\n", (runtimeFolder / kGpuRuntime).c_str());
    // The media runtime sits beside it; the dispatch key of the machine names it too.
    fs::copy_file(ORVEXCAM_MEDIA_RUNTIME, runtimeFolder / kMediaRuntime, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        fprintf(stderr, "orvexcam: cannot install the media runtime: %s\n", ec.message().c_str());
        return 1;
    }
    printf("installed %s\n", (runtimeFolder / kMediaRuntime).c_str());
    // Check that what was installed loads, so a broken file is reported here and not deep inside the transform.
    std::string message;
    // Comes last, after the .reg files are in place, and loads the whole registry folder,
    // including a class registration saved there by an earlier `register`.
    LSTATUS status = OrvexRegLoadSystem(&message);
    if (status != ERROR_SUCCESS)
    {
        fprintf(stderr, "orvexcam: the registry files do not load (%ld): %s\n", static_cast<long>(status),
                message.c_str());
        return 1;
    }
    printf("system root %s prepared\n", sysroot.c_str());
    return 0;
}

// False, with what is missing and where, when the command needs a prepared root and this one lacks something.
bool RootPreparedFor(const std::string &command, const std::vector<orvexcam::Argument> &arguments)
{
    for (const RootNeeds &needs : kRootNeeds)
    {
        // A command missing from the table matches no row, so the loop ends and the result is
        // true.
        if (command != needs.command)
            continue;
        // A photo encoded by WIC does not go through the media runtime or the display adapter.
        if (command == "photo" && std::any_of(arguments.begin(), arguments.end(), [](const orvexcam::Argument &a) {
                // For example photo with sw=1 passes with no file checked, while sw=0 or no sw at
                // all still needs the media runtime and the display registry file.
                return a.key == "sw" && a.value != "0";
            }))
            return true;
        for (const RootFile &file : needs.files)
        {
            // Uses the same OrvexMapPathA mapping prepare writes through, so the check looks
            // exactly where the file was put. An empty folder selects the system root itself.
            const fs::path path =
                fs::path(file.folder[0] != '\0' ? OrvexMapPathA(file.folder) : OrvexSysRoot()) / file.name;
            std::error_code ec;
            // The error code form keeps a missing or unreadable path from throwing; either one
            // gives false and is reported as missing.
            if (!fs::is_regular_file(path, ec))
            {
                fprintf(stderr, "orvexcam %s: run `orvexcam prepare` first: no %s in %s\n", command.c_str(), file.what,
                        path.parent_path().c_str());
                return false;
            }
        }
    }
    return true;
}

// Lets the library write its class key, then exports that key to a .reg file in the root's
// registry folder, where later runs load it. A failed DllRegisterServer returns before the export,
// so a file saved earlier is left as it was.
int Register(const std::string &libraryPath)
{
    std::string root;
    if (!SysRootFromEnvironment(&root))
        return 2;
    Library library;
    if (!library.Load(libraryPath))
        return 1;
    HRESULT hr = library.registerServer();
    printf("DllRegisterServer: %s\n", HrText(hr).c_str());
    if (FAILED(hr))
        return 1;
    const fs::path file = fs::path(root) / "registry" / kRegistrationFile;
    // A system root that was never prepared has no registry folder yet.
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
    {
        fprintf(stderr, "orvexcam: cannot create %s: %s\n", file.parent_path().c_str(), ec.message().c_str());
        return 1;
    }
    // Saves only what lies under the transform's own class key, and must follow registerServer,
    // which is what writes that key.
    LSTATUS status = OrvexRegSaveFile(file.c_str(), ClassKeyPath().c_str());
    if (status != ERROR_SUCCESS)
    {
        fprintf(stderr, "orvexcam: cannot save %s (%ld)\n", file.c_str(), static_cast<long>(status));
        return 1;
    }
    printf("registration saved to %s\n", file.c_str());
    return 0;
}

// The counterpart of Register. The saved file is removed even when DllUnregisterServer fails,
// since it would bring the class back on the next load, but the exit status still follows the
// library's result.
int Unregister(const std::string &libraryPath)
{
    std::string root;
    if (!SysRootFromEnvironment(&root))
        return 2;
    Library library;
    if (!library.Load(libraryPath))
        return 1;
    HRESULT hr = library.unregisterServer();
    printf("DllUnregisterServer: %s\n", HrText(hr).c_str());
    const fs::path file = fs::path(root) / "registry" / kRegistrationFile;
    std::error_code ec;
    // False when there was no file, so unregistering a class that was never saved prints nothing
    // here and is not an error.
    if (fs::remove(file, ec))
        printf("removed %s\n", file.c_str());
    return FAILED(hr) ? 1 : 0;
}

struct NamedIid
{
    const char *name;
    // Points at the identifier and does not copy it, so it has to refer to a constant that lives
    // as long as the program.
    const IID *iid;
};

// Info asks the transform for each of these and prints yes or no. A "no" does not change the exit
// status, so an interface can be listed here without being required.
const NamedIid kInterfaces[] = {
    {"IUnknown", &IID_IUnknown},
    {"IMFDeviceTransform", &IID_IMFDeviceTransform},
    {"IMFDeviceTransform2", &IID_IMFDeviceTransform2},
    {"IMFTransform", &IID_IMFTransform},
    {"IMFShutdown", &IID_IMFShutdown},
    {"IMFMediaEventGenerator", &IID_IMFMediaEventGenerator},
    {"IMFRealTimeClientEx", &IID_IMFRealTimeClientEx},
    {"IKsControl", &IID_IKsControl},
    {"IMFCapturePhotoConfirmation", &IID_IMFCapturePhotoConfirmation},
    {"IMFGetService", &IID_IMFGetService},
    {"IAdvCIExtension", &IID_IAdvCIExtension},
    {"IMFSampleAllocatorControl", &IID_IMFSampleAllocatorControl},
    {"IDMFTSettingsReport", &IID_IDMFTSettingsReport},
    {"IClassFactory", &IID_IClassFactory},
    {"IMFAttributes", &IID_IMFAttributes},
};

// IID and GUID are the same type, so the attribute keys can share NamedIid. A key that is not
// listed is still printed, as its GUID.
const NamedIid kAttributeNames[] = {
    {"MF_TRANSFORM_ASYNC", &MF_TRANSFORM_ASYNC},
    {"MFT_SUPPORT_DYNAMIC_FORMAT_CHANGE", &MFT_SUPPORT_DYNAMIC_FORMAT_CHANGE},
    {"MF_SA_D3D11_AWARE", &MF_SA_D3D11_AWARE},
    {"MFT_FRIENDLY_NAME_Attribute", &MFT_FRIENDLY_NAME_Attribute},
};

std::string AttributeName(REFGUID key)
{
    for (const NamedIid &n : kAttributeNames)
    {
        if (*n.iid == key)
            return n.name;
    }
    return GuidText(key);
}

// The number cases format into a fixed buffer, ample for the 20 digits of the largest 64-bit
// value; snprintf cuts anything longer. A double of 0.5 prints as 0.5000. A type without a case
// prints its number, so a new kind of attribute still shows up in the list.
std::string PropVariantText(const PROPVARIANT &value)
{
    char text[64];
    switch (value.vt)
    {
    case VT_UI4:
        snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(value.ulVal));
        return text;
    case VT_UI8:
        snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value.uhVal.QuadPart));
        return text;
    case VT_R8:
        snprintf(text, sizeof(text), "%.4f", value.dblVal);
        return text;
    case VT_LPWSTR:
        return "\"" + Narrow(value.pwszVal) + "\"";
    case VT_CLSID:
        return value.puuid != nullptr ? GuidText(*value.puuid) : "(null)";
    case VT_UNKNOWN:
        return "(object)";
    default:
        snprintf(text, sizeof(text), "(type %u)", static_cast<unsigned>(value.vt));
        return text;
    }
}

// Prints the error and returns when the store or its count is refused. Info ignores this in its
// exit status: the list is information, not a check.
void PrintAttributes(IMFDeviceTransform2 *transform)
{
    ComPtr<IMFAttributes> attributes;
    HRESULT hr = transform->GetAttributes(&attributes);
    UINT32 count = 0;
    if (SUCCEEDED(hr))
        hr = attributes->GetCount(&count);
    if (FAILED(hr))
    {
        printf("attribute store: %s\n", HrText(hr).c_str());
        return;
    }
    printf("attribute store (%u):\n", count);
    for (UINT32 i = 0; i < count; ++i)
    {
        GUID key{};
        PROPVARIANT value;
        // Must come before the read, because the value is cleared below even when GetItemByIndex
        // fails and has filled in nothing.
        PropVariantInit(&value);
        if (SUCCEEDED(attributes->GetItemByIndex(i, &key, &value)))
            printf("  %-36s %s\n", AttributeName(key).c_str(), PropVariantText(value).c_str());
        // Frees what the value owns, such as a string or an object reference. It belongs inside
        // the loop, as each pass starts with a fresh value.
        PropVariantClear(&value);
    }
}

void PrintSettings(IUnknown *transform)
{
    ComPtr<IDMFTSettingsReport> report;
    HRESULT hr = transform->QueryInterface(IID_IDMFTSettingsReport, reinterpret_cast<void **>(report.GetAddressOf()));
    DWORD count = 0;
    // The settings are loaded before the count is asked for. A failure at any of the three steps
    // skips the rest and prints that step's code.
    if (SUCCEEDED(hr))
        hr = report->LoadSettings();
    if (SUCCEEDED(hr))
        hr = report->GetSettingCount(&count);
    if (FAILED(hr))
    {
        printf("settings: %s\n", HrText(hr).c_str());
        return;
    }
    std::vector<DMFT_SETTING_REPORT> rows;
    for (DWORD position = 0; position < count; ++position)
    {
        DMFT_SETTING_REPORT row{};
        // Positions that fail to read or carry the id 0 are dropped, so the list can be shorter
        // than the count. Both reports below run over these collected rows.
        if (SUCCEEDED(report->GetSetting(position, &row)) && row.id != 0)
            rows.push_back(row);
    }

    printf("settings that differ from their defaults:\n");
    int differing = 0;
    for (const DMFT_SETTING_REPORT &row : rows)
    {
        // A setting that was loaded but equals its default is left out: a loaded 3 with a default
        // of 3 is not listed, a loaded 4 is.
        if (!row.loaded || row.value == row.defaultValue)
            continue;
        printf("  %3lu %-32s %10lu  (default %lu, from the %s%s)\n", static_cast<unsigned long>(row.id),
               Narrow(row.name).c_str(), static_cast<unsigned long>(row.value),
               static_cast<unsigned long>(row.defaultValue), row.source,
               row.outOfRange ? ", outside its range, taken unchecked" : "");
        ++differing;
    }
    if (differing == 0)
        printf("  (none)\n");

    printf("values refused by their range:\n");
    int refused = 0;
    for (const DMFT_SETTING_REPORT &row : rows)
    {
        // Independent of the first list. With a range of 0..4, a refused 9 and a value of 1 in
        // force, the row reads 9 (range 0..4, from its source; 1 kept).
        if (!row.refused)
            continue;
        printf("  %3lu %-32s %10lu  (range %lu..%lu, from the %s; %lu kept)\n", static_cast<unsigned long>(row.id),
               Narrow(row.name).c_str(), static_cast<unsigned long>(row.refusedValue),
               static_cast<unsigned long>(row.minimum), static_cast<unsigned long>(row.maximum), row.refusedSource,
               static_cast<unsigned long>(row.value));
        ++refused;
    }
    if (refused == 0)
        printf("  (none)\n");
}

// The server path the class registration names, if the class is registered.
void PrintRegistration()
{
    WCHAR clsid[39] = {};
    StringFromGUID2(CLSID_OrvexDeviceMFT, clsid, ARRAYSIZE(clsid));
    const std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InProcServer32";
    WCHAR path[MAX_PATH] = {};
    // In bytes, not characters, as RegGetValueW expects. It goes in as the size of the buffer and
    // comes back as the size of the data.
    DWORD size = sizeof(path);
    LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size);
    // Any failure prints "none", whether the key is absent, the value is not a string or the path
    // does not fit.
    if (status == ERROR_SUCCESS)
        printf("class registration: %s\n", Narrow(path).c_str());
    else
        printf("class registration: none\n");
}

// Creates the transform directly through the library's class factory, so it works without a
// registration. The exit status is 1 if the library, the factory or the transform cannot be had,
// or if DllCanUnloadNow gives the wrong answer at either of the two points it is asked.
int Info(const std::string &libraryPath)
{
    Library library;
    if (!library.Load(libraryPath))
        return 1;
    printf("library: %s\n", libraryPath.c_str());
    PrintRegistration();

    int result = 0;
    {
        // The inner block exists for lifetime: its closing brace releases the transform and then
        // the factory, so the second DllCanUnloadNow is asked with no object left. The library is
        // declared outside it, so on an early return too the pointers go before the module is
        // freed.
        ComPtr<IClassFactory> factory;
        HRESULT hr = library.getClassObject(CLSID_OrvexDeviceMFT, IID_IClassFactory,
                                            reinterpret_cast<void **>(factory.GetAddressOf()));
        printf("class factory %s: %s\n", GuidText(CLSID_OrvexDeviceMFT).c_str(), HrText(hr).c_str());
        if (FAILED(hr))
            return 1;

        ComPtr<IMFDeviceTransform2> transform;
        hr = factory->CreateInstance(nullptr, IID_IMFDeviceTransform2,
                                     reinterpret_cast<void **>(transform.GetAddressOf()));
        printf("transform: %s\n", HrText(hr).c_str());
        if (FAILED(hr))
            return 1;

        printf("interfaces:\n");
        for (const NamedIid &face : kInterfaces)
        {
            ComPtr<IUnknown> unknown;
            // The pointer is declared inside the loop, so the reference from a successful query is
            // released before the next one and none is left over for the unload check.
            HRESULT qi = transform->QueryInterface(*face.iid, reinterpret_cast<void **>(unknown.GetAddressOf()));
            printf("  %-28s %s\n", face.name, SUCCEEDED(qi) ? "yes" : "no");
        }
        PrintAttributes(transform.Get());
        PrintSettings(transform.Get());

        hr = library.canUnloadNow();
        printf("can unload while the transform lives: %s\n", hr == S_OK ? "yes" : "no");
        // The transform is still held here, so a library that says it may be unloaded would leave
        // the caller with a dangling object. That counts as a failure, but the run goes on to the
        // second check.
        if (hr == S_OK)
            result = 1;
    }
    HRESULT hr = library.canUnloadNow();
    printf("can unload after release: %s\n", hr == S_OK ? "yes" : "no");
    if (hr != S_OK)
        result = 1;
    return result;
}
} // namespace

// Declared outside the unnamed namespace because these functions are defined elsewhere; inside it
// they would be different functions, private to this file.
int RunGraphKernels(const std::string &descriptorPath, const std::string &settingsPath,
                    const GQMZ::GraphStreamConfig &config);
int RunGraphAnalysis(const std::string &descriptorPath, const std::string &settingsPath,
                     const GQMZ::GraphStreamConfig &config);
int RunGraphRevisionCommand(const std::string &folder, const char *descriptor, const char *settings,
                            const std::vector<std::string> &arguments);

// Reads the installed graph files as the transform does and prints the graph chosen for the stream configuration.
int Graph(const std::vector<std::string> &arguments)
{
    // Only the check is needed here. The value is not passed on, and the paths below keep their
    // c:/ spelling.
    std::string root;
    if (!SysRootFromEnvironment(&root))
        return 2;
    // One --revision anywhere hands the complete word list to the other command, so none of the
    // parsing below applies to it.
    if (std::find(arguments.begin(), arguments.end(), "--revision") != arguments.end())
        return RunGraphRevisionCommand(kGraphFolder, kGraphDescriptor, kGraphSettings, arguments);
    // The stream configuration is split over several words and joined again with single spaces, so
    // width=1 height=2 becomes the one text "width=1 height=2". The two flags may stand anywhere
    // among them.
    std::string text;
    bool kernels = false;
    bool analysis = false;
    for (const std::string &argument : arguments)
    {
        if (argument == "--kernels")
            kernels = true;
        else if (argument == "--analysis")
            analysis = true;
        else
            text += (text.empty() ? "" : " ") + argument;
    }
    GQMZ::GraphStreamConfig config;
    std::string error;
    // No configuration at all is refused the same way as one that does not parse. Status 2 then
    // makes main print the forms of the graph command.
    if (text.empty() || GQMZ::GraphStreamConfig::Parse(text, config, error) != 0)
    {
        fprintf(stderr, "orvexcam: bad stream configuration '%s'%s%s\n", text.c_str(), error.empty() ? "" : ": ",
                error.c_str());
        return 2;
    }
    // Done before the graph files are read by DescribeGraphForStreams below.
    GraphConfigManager::AddCustomKeys();
    const std::string folder(kGraphFolder);
    std::string out;
    const int32_t status =
        GQMZ::DescribeGraphForStreams(folder + kGraphDescriptor, folder + kGraphSettings, config, out);
    // On failure the output string is shown as the reason, so it goes to stderr. On success the
    // same string is the description and goes to stdout.
    if (status != 0)
    {
        fprintf(stderr, "orvexcam: no graph for '%s' (%d): %s\n", text.c_str(), status, out.c_str());
        return 1;
    }
    fputs(out.c_str(), stdout);
    if (analysis && RunGraphAnalysis(folder + kGraphDescriptor, folder + kGraphSettings, config) != 0)
        return 1;
    // With both flags the analysis runs first, and the kernels are run only if it succeeds. The
    // kernels' status is returned unchanged.
    return kernels ? RunGraphKernels(folder + kGraphDescriptor, folder + kGraphSettings, config) : 0;
}

// These share one signature but not one convention: some get the command's name as argv[0], others
// only the words after it. RunNamedCommand makes that choice, so check its call before changing
// how one of them reads its arguments.
int RunPsysCommand(int argc, char **argv);
int RunSoakCommand(int argc, char **argv);
int RunHalCommand(int argc, char **argv);
int RunUseCaseCommand(int argc, char **argv);
int RunPgcCommand(int argc, char **argv);
int RunP2pCommand(int argc, char **argv);
int RunPalCommand(int argc, char **argv);
int RunTuningCommand(int argc, char **argv);
int RunIspCommand(int argc, char **argv);
int RunTuning3aCommand(int argc, char **argv);
int RunDvsCommand(int argc, char **argv);
int RunStreamsCommand(int argc, char **argv);
int RunStreamCommand(int argc, char **argv);
int RunMediaCommand(int argc, char **argv);
int RunPhotoCommand(int argc, char **argv);
int RunLtmCommand(int argc, char **argv);
int RunUloCommand(int argc, char **argv);
int Run3aCommand(int argc, char **argv);
int RunExtCommand(int argc, char **argv);
int RunEncodeCommand(int argc, char **argv);
int RunControlsCommand(int argc, char **argv);

namespace
{
// Runs the command on its arguments (held against its forms already); `libraryPath` is the one given before it.
int RunNamedCommand(const std::string &command, const std::vector<orvexcam::Argument> &arguments, int argc, char **argv,
                    int at, std::string libraryPath)
{
    // From the command's name on, and after it.
    const int named = argc - at;
    // For `orvexcam psys a b` argc is 4 and at is 1: this points at "psys" with a count of 3,
    // while rest points at "a" with a count of 2.
    char **fromName = argv + at;
    const int after = named - 1;
    char **rest = fromName + 1;

    if (command == "psys")
        return RunPsysCommand(named, fromName);
    if (command == "hal")
        return RunHalCommand(named, fromName);
    if (command == "usecase")
        return RunUseCaseCommand(named, fromName);
    if (command == "pgc")
        return RunPgcCommand(named, fromName);
    if (command == "p2p")
        return RunP2pCommand(after, rest);
    if (command == "pal")
        return RunPalCommand(after, rest);
    if (command == "tuning")
        return RunTuningCommand(after, rest);
    if (command == "isp")
        return RunIspCommand(after, rest);
    if (command == "tuning3a")
        return RunTuning3aCommand(after, rest);
    if (command == "dvs")
        return RunDvsCommand(after, rest);
    if (command == "streams")
        return RunStreamsCommand(after, rest);
    if (command == "soak")
        return RunSoakCommand(after, rest);
    if (command == "stream")
        return RunStreamCommand(after, rest);
    if (command == "media")
        return RunMediaCommand(named, fromName);
    if (command == "photo")
        return RunPhotoCommand(named, fromName);
    if (command == "help")
        return Help(after, rest);
    if (command == "ltm")
        return RunLtmCommand(after, rest);
    if (command == "ulo")
        return RunUloCommand(after, rest);
    if (command == "3a")
        return Run3aCommand(after, rest);
    if (command == "ext")
        return RunExtCommand(after, rest);
    if (command == "encode")
        return RunEncodeCommand(after, rest);
    if (command == "controls")
        return RunControlsCommand(after, rest);
    if (command == "graph")
    {
        // In the spelling the graph's readers take: the flags and --revision N dashed, the rest key=value.
        std::vector<std::string> words;
        // The graph reader takes another spelling than the forms: revision=3 becomes the two words
        // --revision and 3, a bare kernels becomes --kernels, and any other key=value passes
        // through as it is.
        for (const orvexcam::Argument &a : arguments)
            if (a.key == "revision")
                words.insert(words.end(), {"--revision", a.value});
            else if (!a.hasValue)
                words.push_back("--" + a.key);
            else
                words.push_back(a.key + "=" + a.value);
        return Graph(words);
    }

    // Reached by the commands not handled above, which share the library= and optional-library
    // keys. Each flag starts as false, so `prepare tnr=1` installs the two TNR libraries and
    // removes the other three.
    OptionalLibraries optional;
    for (const orvexcam::Argument &a : arguments)
    {
        // Overrides the path given with --library before the command, which is why that parameter
        // is taken by value. If the key is repeated, the last one wins.
        if (a.key == "library")
            libraryPath = a.value;
        else if ((a.key == "cp" || a.key == "rvk" || a.key == "fx" || a.key == "tnr") &&
                 (a.value == "0" || a.value == "1"))
            (a.key == "cp"    ? optional.cp
             : a.key == "rvk" ? optional.vision
             : a.key == "fx"  ? optional.effects
                              : optional.tnr) = a.value == "1";
        else
        {
            // The switches take exactly 0 or 1, so cp=yes ends here, as does a key not named
            // above. The status 2 adds the command's forms to the message.
            fprintf(stderr, "orvexcam %s: bad value in %s=%s\n", command.c_str(), a.key.c_str(), a.value.c_str());
            return 2;
        }
    }
    if (command == "prepare")
        return Prepare(optional);
    if (command == "register")
        return Register(libraryPath);
    if (command == "unregister")
        return Unregister(libraryPath);
    if (command == "info")
        return Info(libraryPath);
    // Reached when a name is in the command table but has no branch here, so a new command needs
    // both an entry there and a branch in this function.
    Usage();
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    ApplyDefaultTraceFilter();
    // `--library PATH` may come before the command, as it did before the command took it as one of its forms.
    std::string libraryPath = ORVEXCAM_LIBRARY;
    // The index of the command's name. For `orvexcam --library x.so info` it moves from 1 to 3,
    // leaving no arguments after the command. A lone --library with no path after it is not taken
    // as the option and is looked up as a command name.
    int at = 1;
    if (at + 1 < argc && strcmp(argv[at], "--library") == 0)
    {
        libraryPath = argv[at + 1];
        at += 2;
    }
    if (at >= argc)
    {
        Usage();
        return 2;
    }
    const std::string command = argv[at];
    // Checked before the arguments, as there are no forms to hold them against for an unknown
    // name. The list of commands is printed instead.
    if (orvexcam::FindCommand(command) == nullptr)
    {
        fprintf(stderr, "orvexcam: no command '%s'\n", command.c_str());
        Usage();
        return 2;
    }
    // Every command's arguments are held against its forms here, before it runs: a form the table does not have is
    // refused with the command's forms, whatever the command reads itself.
    std::vector<orvexcam::Argument> arguments;
    if (!orvexcam::ReadArguments(command, argc - at - 1, argv + at + 1, &arguments))
        return 2;
    // Comes after the arguments are read, because they can change what is needed: a photo with
    // sw=1 needs no prepared file. The status is 1, not 2, so the forms are not printed for a
    // command line that was correct.
    if (!RootPreparedFor(command, arguments))
        return 1;
    // A command that refuses its arguments (exit status 2) shows the forms it takes.
    const int status = RunNamedCommand(command, arguments, argc, argv, at, libraryPath);
    // Status 2 is therefore reserved for refused arguments and a missing ORVEX_SYSROOT. A command
    // that returned it for a failure at run time would print its forms after the real error.
    if (status == 2)
        orvexcam::PrintCommandForms(stderr, command);
    return status;
}
