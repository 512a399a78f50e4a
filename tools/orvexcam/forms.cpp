/*
 * Keeps the command line's grammar as data and reads arguments against it. One table names the
 * commands and the other lists the argument forms, tied to a command by its name; parser, refusal
 * message and help text read the same rows, so a form that is accepted is also a form that is
 * shown. Parsing goes through the words in order, turns each into a key with an optional value or
 * into a bare word, and stops at the first one that fits no row. Values stay text: ranges and
 * defaults in the descriptions are for the reader and are not checked here, so frames=abc passes.
 */
#include "forms.h"

#include <algorithm>
#include <cstring>

namespace orvexcam
{
namespace
{
using T = Takes;

// A new form is a new row here; the command reads it from the arguments ReadArguments returns.
const std::vector<Command> kCommands = {
    {"prepare", "build the system root at $ORVEX_SYSROOT from the simulated camera's files"},
    {"register", "register the class; the registration is saved under the system root"},
    {"unregister", "remove the class registration"},
    {"info", "class factory, transform, interfaces, attributes, settings, unload"},
    {"graph", "the graph the installed graph files give for a stream configuration"},
    {"psys", "the simulated PSYS device and its stages; frames through a pipe"},
    {"hal", "frames through the HAL pipeline of the video pipe on the simulated PSYS device"},
    {"usecase", "frames through the video use case's HAL road"},
    {"pgc", "a program group's program-control-init payload layout"},
    {"p2p", "every param-in and program section of a group's kernels encoded"},
    {"pal", "a parameter-layer run over every kernel instance at one frame size"},
    {"tuning", "the records and the characterisation of a tuning binary"},
    {"isp", "the ISP tuning banks an ISP-control context takes from the module's tuning"},
    {"tuning3a", "the 3A tuning, colour locus and lens table of a tuning binary"},
    {"dvs", "the stabilisation library: one stream's morph table, or a shaking camera stabilised"},
    {"streams", "the transform initialised against the simulated camera, 60 raw frames through it"},
    {"stream", "a session through the transform on the simulated camera"},
    {"soak", "a seeded random sequence of sessions, with memory and handles reported"},
    {"media", "the media runtime found, optionally one JPEG encoded"},
    {"photo", "a photo with EXIF and thumbnail through the media runtime (or WIC)"},
    {"ltm", "local tone mapping of a simulated scene"},
    {"ulo", "the 3A library over simulated statistics"},
    {"3a", "the 3A controller's per-frame loop on the simulated camera"},
    {"ext", "the 3A controller the extension object builds"},
    {"encode", "the preview stream's frames through the simulated machine's encoder"},
    {"controls", "the camera controls through the transform's IKsControl"},
    {"help", "every command's forms, or one command's"},
};

// Columns: command, key without dashes, what the key takes, the form as help shows it, and its
// description. A command may have no rows, as streams and controls do; any argument to them is
// refused. A key may have two rows to show two uses, as ulo's step=EV and step=F@N. Lookup stops
// at the first, so both rows must take the same kind of value. Rows print in table order, and a
// row whose command is missing from the command table would never be printed.
const std::vector<Form> kForms = {
    {"prepare", "cp", T::Value, "cp=0|1", "install the computational-photography library beside the host (0)"},
    {"prepare", "rvk", T::Value, "rvk=0|1", "install the vision library beside the transform (0)"},
    {"prepare", "fx", T::Value, "fx=0|1", "install the video-conferencing effects library beside the transform (0)"},
    {"prepare", "tnr", T::Value, "tnr=0|1", "install the GPU imaging-core and TNR7 libraries beside the host (0)"},
    {"register", "library", T::Value, "--library PATH", "the library to register (the built one)"},
    {"unregister", "library", T::Value, "--library PATH", "the library to unregister (the built one)"},
    {"info", "library", T::Value, "--library PATH", "the library to load (the built one)"},

    {"graph", "", T::AnyKey, "<sink>=WxH[xBPP]", "a stream of the configuration, e.g. video0=1920x1080"},
    {"graph", "fps", T::Value, "fps=N", "the frame rate"},
    {"graph", "dvs", T::Value, "dvs=0|1", "with stabilisation"},
    {"graph", "kernels", T::Flag, "--kernels", "each stream's run kernels and terminal infos"},
    {"graph", "analysis", T::Flag, "--analysis", "the graph analysis' sub-graphs and run kernels"},
    {"graph", "revision", T::Value, "--revision N", "choose through the graph-configuration manager as revision N"},
    {"graph", "tnr7", T::Flag, "--tnr7", "with --revision: the TNR7 settings"},

    {"psys", "frames", T::Value, "frames=N", "frames through a pipe, 1 to 100000 (none: the device described)"},
    {"psys", "scene", T::Value, "scene=NAME", "the scene the frames show (one frame if no frames=)"},
    {"psys", "illuminant", T::Value, "illuminant=D65|A|F2|D50", "the scene's light"},
    {"psys", "brightness", T::Value, "brightness=B", "the scene's brightness, above 0 up to 100"},

    {"hal", "video0", T::Value, "video0=WxH", "the video stream's size (1920x1080)"},
    {"hal", "frames", T::Value, "frames=N", "frames, 1 to 100000 (30)"},
    {"hal", "fps", T::Value, "fps=N", "frame rate, 1 to 240 (30)"},
    {"hal", "front", T::Value, "front=187|183", "the group in front of 189 (187)"},

    {"usecase", "video0", T::Value, "video0=WxH", "the video stream's size (1920x1080)"},
    {"usecase", "frames", T::Value, "frames=N", "frames, 1 to 100000 (30)"},

    {"pgc", "", T::AnyWord, "<group>", "one program group by id, e.g. 188"},
    {"pgc", "all", T::Word, "all", "every group of the handler table"},

    {"p2p", "", T::AnyWord, "<group>", "one program group by id, e.g. 183"},
    {"p2p", "fragments", T::Value, "fragments=N", "with <group>: fragments to encode (1)"},
    {"p2p", "kernels", T::Word, "kernels", "the record of every registered kernel"},
    {"p2p", "stats", T::Word, "stats", "the ISA statistics by the real path, held against the device's values"},
    {"p2p", "frames", T::Value, "frames=N", "with stats: frames, 1 to 100 (1)"},

    {"pal", "width", T::Value, "width=N", "frame width (1920)"},
    {"pal", "height", T::Value, "height=N", "frame height (1080)"},
    {"pal", "images", T::Word, "images", "every kernel's fixed output images after the two set-all walks"},
    {"pal", "inputs", T::Word, "inputs", "the input structures: sizes, field rows, layouts, defaults"},
    {"pal", "stats", T::Word, "stats", "the statistics set-up from the module's phase-detection sensor"},

    {"tuning", "", T::AnyWord, "FILE", "the tuning binary"},

    {"isp", "tuning", T::Value, "tuning=FILE", "the tuning binary (the module's)"},
    {"isp", "width", T::Value, "width=N", "statistics grid width, 1 to 150 (32)"},
    {"isp", "height", T::Value, "height=N", "statistics grid height, 1 to 150 (24)"},
    {"isp", "run", T::Value, "--run N", "N ISP updates over the simulated graph's first program group"},
    {"isp", "stats", T::Flag, "--stats", "the module's statistics records decoded from a simulated frame"},

    {"tuning3a", "", T::AnyWord, "FILE [NVM]", "the tuning binary, and an NVM image"},

    {"dvs", "mesh", T::Word, "mesh", "the morph table for one stream"},
    {"dvs", "in", T::Value, "in=WxH", "with mesh: input size (1152x648)"},
    {"dvs", "out", T::Value, "out=WxH", "with mesh: output size (960x540)"},
    {"dvs", "zoom", T::Value, "zoom=R", "with mesh: digital zoom (1)"},
    {"dvs", "cell", T::Value, "cell=WxH", "with mesh: coarse cell (32x30)"},
    {"dvs", "fine", T::Value, "fine=WxH", "with mesh: fine cell (16x15)"},
    {"dvs", "warp_mode", T::Value, "warp_mode=N", "with mesh: warp mode (0)"},
    {"dvs", "key", T::Value, "key=N", "with mesh: the tuning record key (0)"},
    {"dvs", "tuning", T::Value, "tuning=FILE", "with mesh: a tuning binary"},
    {"dvs", "shake", T::Word, "shake", "stabilisation of a simulated shaking camera"},
    {"dvs", "use_case", T::Value, "use_case=N", "with shake: the use case"},
    {"dvs", "frames", T::Value, "frames=N", "with shake: frames"},
    {"dvs", "from", T::Value, "from=N", "with shake: the first frame measured"},
    {"dvs", "roll", T::Value, "roll=0|1", "with shake: with roll"},
    {"dvs", "planar", T::Value, "planar=0|1", "with shake: planar motion only"},
    {"dvs", "gaps", T::Value, "gaps=0|1", "with shake: gaps in the motion samples"},
    {"dvs", "source", T::Value, "source=camera|hid", "with shake: the motion samples' source (camera)"},

    {"stream", "frames", T::Value, "frames=N", "frames, 1 to 10000 (90)"},
    {"stream", "out", T::Value, "out=FOLDER", "where frames and pictures are written (build/out)"},
    {"stream", "roles", T::Value, "roles=preview,record", "the streams run (preview)"},
    {"stream", "record", T::Value, "record=nv12|h264|hevc", "the record stream's format (nv12)"},
    {"stream", "record-size", T::Value, "record-size=WxH", "the record stream's size, even, 2 to 16384 (1920x1080)"},
    {"stream", "encoders", T::Value, "encoders=0|1", "the machine's encoders installed for a coded record (1)"},
    {"stream", "previews", T::Value, "previews=last|all", "preview frames written: first and last, or all (last)"},
    {"stream", "fragment-width", T::Value, "fragment-width=N", "group 189 in fragments of at most N columns, 64-4096"},
    {"stream", "zoom", T::Value, "zoom=Z", "the GPU engine's zoom, 1 to 8"},
    {"stream", "flip", T::Value, "flip=MODE", "the GPU engine's flip mode"},
    {"stream", "matrix", T::MaybeValue, "--matrix[=ROLE]", "start/stop cycles of every stream role, or of ROLE"},
    {"stream", "photo", T::MaybeValue, "--photo[=hdr|ull|flash|tnr]",
     "a photo while streaming; hdr, ull: merged stills; tnr: the still TNR road in low light, after prepare tnr=1"},
    {"stream", "flash", T::Word, "flash", "after --photo: as --photo=flash"},
    {"stream", "sequence", T::Value, "sequence=ev:S,...", "with --photo: a photo sequence, EV steps in sixths"},
    {"stream", "preview", T::Value, "preview=on|off", "with sequence=: the preview beside the stills (on)"},
    {"stream", "control", T::Value, "--control zoom=Z|flip=0|1|partner=0|1",
     "a control set on the running preview, repeatable"},
    {"stream", "control", T::Value, "--control effects=gaze,blur,beauty,framing",
     "video-conferencing effects on and off on the faces scene (faces=2), after prepare fx=1"},
    {"stream", "faces", T::Value, "faces=N", "a scene of N faces through face detection, 1 to 4 (with illuminant=)"},
    {"stream", "gpu", T::Value, "gpu=0|1", "with faces=: the frames through the GPU (0)"},
    {"stream", "scene", T::Value, "scene=NAME", "the scene the sensor sees"},
    {"stream", "illuminant", T::Value, "illuminant=D65|A|F2|D50", "the scene's light"},
    {"stream", "brightness", T::Value, "brightness=B", "the scene's brightness, above 0 up to 100"},
    {"stream", "step", T::Value, "step=F@N", "the scene F times brighter from sensor frame N"},
    {"stream", "3a", T::Flag, "--3a", "the 3A loop in the transform over the scene"},
    {"stream", "ev", T::Value, "ev=S[@N]", "with --3a: exposure compensation, -12 to 12 sixths, from frame N"},
    {"stream", "measure", T::Flag, "--measure", "with --3a: the chart's patches measured"},
    {"stream", "shading", T::Value, "shading=on|off", "with --3a: the lens-shading kernel (on)"},
    {"stream", "af", T::Flag, "--af", "with --3a: automatic focus"},
    {"stream", "distance", T::Value, "distance=MM", "with --af: the scene's distance, 30 to 10000 mm (500)"},
    {"stream", "rgbir", T::Flag, "--rgbir", "the RGB-IR module's infrared pin beside the preview, with --3a"},
    {"stream", "fault", T::Value, "fault=KIND@N[xCOUNT][:DETAIL]", "a fault of the stand-ins armed for the session"},
    {"stream", "fault-matrix", T::Flag, "--fault-matrix", "the fault matrix: fault kind x phase x role"},
    {"stream", "phase", T::Value, "phase=NAME", "with --fault-matrix: that phase only"},
    {"stream", "alloc-loop", T::MaybeValue, "--alloc-loop[=DETAIL]", "every allocation of a session failed in turn"},
    {"stream", "sample", T::Value, "sample=N", "with --alloc-loop: the first, the last and N-2 drawn allocations only"},
    {"stream", "seed", T::Value, "seed=S", "with sample=: the seed of the drawn allocations"},
    {"stream", "no-work-queue", T::Flag, "--no-work-queue", "a client that never hands the transform a work queue"},
    {"stream", "late-work-queue", T::Flag, "--late-work-queue", "a client that hands its work queue over mid-stream"},
    {"stream", "psys-timeout", T::Value, "psys-timeout=MS", "with fault=: the PSYS command time-out, 1 to 2147483647"},

    {"soak", "frames", T::Value, "frames=N", "frames, 1 to 100000000 (2000)"},
    {"soak", "seed", T::Value, "seed=S", "the random sequence's seed (1)"},
    {"soak", "photos", T::Value, "photos=0|1", "photos taken in sessions with the still pin (1)"},
    {"soak", "rates", T::Value, "rates=30|mixed", "frame rates of the sessions (mixed)"},
    {"soak", "profile", T::Value, "profile=0|1", "the live heap by allocation stack at each report (0)"},
    {"soak", "memory", T::Value, "memory=0|1", "where RSS lies at each report (0)"},
    {"soak", "report", T::Value, "report=N", "frames between reports, 1 to 100000000 (10000)"},
    {"soak", "fault", T::Value, "fault=KIND@N[xCOUNT][:DETAIL]", "a fault of the stand-ins armed for the run"},

    {"media", "impl", T::Value, "impl=N", "the implementation asked for (0x304)"},
    {"media", "encode", T::Value, "encode=FILE.jpg", "one frame encoded to FILE"},
    {"media", "width", T::Value, "width=N", "with encode=: frame width (4096)"},
    {"media", "height", T::Value, "height=N", "with encode=: frame height (3072)"},
    {"media", "quality", T::Value, "quality=N", "with encode=: JPEG quality (90)"},

    {"photo", "out", T::Value, "out=FILE.jpg", "where the photo is written (needed)"},
    {"photo", "sw", T::Value, "sw=0|1", "encoded by WIC instead of the media runtime (0)"},
    {"photo", "width", T::Value, "width=N", "width (4096)"},
    {"photo", "height", T::Value, "height=N", "height (3072)"},
    {"photo", "quality", T::Value, "quality=N", "JPEG quality (98)"},
    {"photo", "hdr", T::Value, "hdr=0|1", "a bracket of three merged first, after prepare cp=1 (0)"},
    {"photo", "tnr", T::Value, "tnr=0|1", "a burst of eight through the GPU TNR session, after prepare tnr=1 (0)"},

    {"ltm", "type", T::Value, "type=0|10|11", "the tuning's LTM type (11)"},
    {"ltm", "scene", T::Value, "scene=dark|bright|window|zero|max|hot", "the scene (dark)"},
    {"ltm", "frames", T::Value, "frames=N", "frames, 1 to 1000 (4)"},

    {"ulo", "frames", T::Value, "frames=N", "frames (90; --gbce 60, scene detection 30, --two-exposure 160)"},
    {"ulo", "illuminant", T::Value, "illuminant=D65|A|F2|D50", "auto exposure: the scene's light (D65)"},
    {"ulo", "lux", T::Value, "lux=L", "auto exposure, --two-exposure: the scene's light level"},
    {"ulo", "brightness", T::Value, "brightness=B", "auto exposure: the scene's brightness (lux=100 B)"},
    {"ulo", "step", T::Value, "step=EV", "auto exposure: an EV step halfway through"},
    {"ulo", "step", T::Value, "step=F@N", "auto exposure: the scene F times brighter from frame N"},
    {"ulo", "flicker", T::Value, "flicker=50|60", "auto exposure: lights on that mains frequency"},
    {"ulo", "scene", T::Value, "scene=NAME", "the scene; without a light (brightness, step, ...): scene detection"},
    {"ulo", "distance", T::Value, "distance=MM", "with --af (500) or scene detection (300): the scene's distance"},
    {"ulo", "gbce", T::Flag, "--gbce", "the tone curve over simulated frames"},
    {"ulo", "variant", T::Value, "variant=1|2", "with --gbce: the generation (1)"},
    {"ulo", "af", T::Flag, "--af", "automatic focus on the simulated lens"},
    {"ulo", "pdaf", T::Word, "pdaf", "with --af: phase detection on"},
    {"ulo", "start", T::Value, "start=POSITION", "with --af: the lens's start position (512)"},
    {"ulo", "light", T::Value, "light=FRACTION", "with --af: the chart's texture (1)"},
    {"ulo", "lens-model", T::Flag, "--lens-model", "with --af: focus values from the lens model"},
    {"ulo", "two-exposure", T::Flag, "--two-exposure", "the two-exposure loop; scene=window|backlight|chart"},
    {"ulo", "tuning", T::Value, "tuning=FILE", "with --two-exposure: the tuning binary"},

    {"3a", "", T::AnyWord, "N", "frames, as frames=N"},
    {"3a", "frames", T::Value, "frames=N", "frames, 1 to 10000 (30)"},
    {"3a", "brightness", T::Value, "brightness=B", "the scene's brightness (1)"},
    {"3a", "step", T::Value, "step=F", "the scene F times brighter halfway (1)"},
    {"3a", "delay", T::Value, "delay=D", "the sensor's exposure delay, 1 to 8 frames (2)"},
    {"3a", "rates", T::Value, "rates=30,60,...", "one stream per rate in turn (30)"},
    {"3a", "ev", T::Value, "ev=S", "exposure compensation, -24 to 24"},
    {"3a", "dump", T::Value, "dump=I", "the dump files' interval"},
    {"3a", "dvs", T::Value, "dvs=0|1", "with stabilisation"},
    {"3a", "pdaf", T::Value, "pdaf=0|1", "with phase detection"},
    {"3a", "rgbir", T::Value, "rgbir=0|1", "the RGB-IR loop instead"},
    {"3a", "solution", T::Value, "solution=0..3", "with rgbir=1: the solution"},

    {"ext", "kind", T::Value, "kind=K", "the controller kind asked for (needed)"},
    {"ext", "instrument", T::Value, "instrument=F", "the Instrument3AFlags setting"},
    {"ext", "livetune", T::Value, "livetune=0|1", "the EnableLiveTuning setting"},

    {"encode", "out", T::Value, "out=FILE", "where the coded stream is written (needed)"},
    {"encode", "codec", T::Value, "codec=hevc|h264", "the codec (hevc)"},
    {"encode", "frames", T::Value, "frames=N", "frames, 1 to 100000 (60)"},
    {"encode", "mode", T::Value, "mode=N", "the encoder's mode (0)"},

    {"help", "", T::AnyWord, "COMMAND", "that command's forms"},
};

// Looks up a key in one of two separate groups. With word set, only rows for fixed bare words
// count; without it, only rows for keys, whether they take a value or not. So p2p accepts the word
// stats but not --stats, while isp accepts --stats but not the word. Wildcard rows are left to
// Has: AnyWord is excluded here, and an AnyKey row has an empty key, which ReadArguments never
// passes in.
const Form *FindForm(const std::string &command, const std::string &key, bool word)
{
    for (const Form &f : kForms)
        if (command == f.command && (word ? f.takes == T::Word : f.takes != T::Word && f.takes != T::AnyWord) &&
            key == f.key)
            return &f;
    // Null is not yet a refusal, as the command may still have a wildcard row that takes the
    // argument.
    return nullptr;
}

// Tells whether the command has a row of this kind, whatever its key. ReadArguments asks it about
// the two wildcards: AnyWord, as in pgc 188, and AnyKey, as in graph video0=1920x1080.
bool Has(const std::string &command, Takes takes)
{
    for (const Form &f : kForms)
        if (command == f.command && f.takes == takes)
            return true;
    return false;
}

// The result is false in every case, so ReadArguments can report and leave with one return
// statement. The command's forms follow the message, which shows the user what would have been
// accepted.
bool Refuse(const std::string &command, const std::string &argument, const char *why)
{
    fprintf(stderr, "orvexcam %s: bad argument '%s' (%s)\n", command.c_str(), argument.c_str(), why);
    PrintCommandForms(stderr, command);
    return false;
}
} // namespace

// The reference stays good for the life of the program, but the table is a vector filled during
// start-up. A static initialiser in another source file could run earlier and find it empty; the
// same holds for Forms.
const std::vector<Command> &Commands()
{
    return kCommands;
}

const std::vector<Form> &Forms()
{
    return kForms;
}

// The match is exact, including case. The pointer leads into the constant table, so it stays valid
// and the caller must not free it; null means there is no such command.
const Command *FindCommand(const std::string &name)
{
    for (const Command &c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// Expects argv to begin after the command's name, since entry 0 is already read as an argument.
// The list keeps the order typed and keeps repeats, which a repeatable form such as --control
// needs. True means only that each argument fits a form: a missing argument marked as needed, or
// two that do not go together, is for the command to notice. After false, the list holds what was
// read before the bad argument.
bool ReadArguments(const std::string &command, int argc, char *const *argv, std::vector<Argument> *out)
{
    out->clear();
    for (int i = 0; i < argc; ++i)
    {
        const std::string a = argv[i];
        // The length test keeps a lone -- from counting as an option with an empty key. It is
        // treated as a bare word, as is anything with a single dash and no equals sign.
        const bool dashed = a.size() > 2 && a.compare(0, 2, "--") == 0;
        const std::string body = dashed ? a.substr(2) : a;
        // Only the first equals sign splits, so a value may contain more of them: --control=zoom=2
        // gives key control and value zoom=2.
        const size_t eq = body.find('=');
        // Catches =5 and --=5. Past this point a key is never empty, which leaves the empty key
        // free to mark bare words in the result.
        if (eq == 0)
            return Refuse(command, a, "no key");
        // No dashes and no equals sign: a bare word. A flag or a value key typed this way is not
        // recognised as such, so graph kernels is refused where graph --kernels is accepted.
        if (!dashed && eq == std::string::npos)
        {
            // A fixed word has to match exactly, unless the command takes any word. Then
            // everything bare passes, and the number of words is not limited: FILE and NVM of
            // tuning3a both come through the same row. For dvs, which has only fixed words, mesh
            // passes and a bare 5 does not.
            if (FindForm(command, a, true) == nullptr && !Has(command, T::AnyWord))
                return Refuse(command, a, "not a form of the command");
            // The word goes into the value and the key stays empty, which is how a command tells
            // bare words from keyed arguments.
            out->push_back({std::string(), a, true});
            continue;
        }
        Argument argument;
        argument.key = body.substr(0, eq);
        // Dashes no longer matter from here on if there is an equals sign: fps=30 and --fps=30
        // reach the same row.
        const Form *form = FindForm(command, argument.key, false);
        // An unlisted key passes only for a command with an AnyKey row, and only with an equals
        // sign. So graph video0=1920x1080 is accepted, but graph --video0 1920x1080 is refused: no
        // row says that the key takes the next word.
        if (form == nullptr && (!Has(command, T::AnyKey) || eq == std::string::npos))
            return Refuse(command, a, "not a form of the command");
        // A missing row can only mean the AnyKey case here, so form is not dereferenced when null.
        // Such an argument has its equals sign and takes the first branch below.
        const Takes takes = form != nullptr ? form->takes : T::AnyKey;
        if (eq != std::string::npos)
        {
            // Refused instead of ignored, because --kernels=0 would otherwise switch the flag on.
            if (takes == T::Flag)
                return Refuse(command, a, "takes no value");
            // Nothing after the equals sign is still a value: out= gives an empty string with
            // hasValue set, so a command that needs text must test for emptiness itself.
            argument.value = body.substr(eq + 1);
            argument.hasValue = true;
        }
        else if (takes == T::Value)
        {
            // Only the dashed spelling gets this far without an equals sign, as in --library PATH.
            // The check must come before the index moves, or the last argument would read past the
            // end of argv.
            if (i + 1 >= argc)
                return Refuse(command, a, "needs a value");
            // Takes the next word whatever it looks like and moves the loop past it. This lets
            // --control zoom=2 keep zoom=2 whole instead of reading it as the GPU zoom, but it
            // also means that graph --fps --tnr7 gives fps the value --tnr7.
            argument.value = argv[++i];
            argument.hasValue = true;
        }
        // A flag, or an optional value that was not given, arrives here without hasValue being
        // set. An optional value is never taken from the next word: --matrix=preview works, while
        // in --matrix preview the second word is read alone and refused. --photo flash passes
        // because flash is itself a fixed word of stream.
        out->push_back(argument);
    }
    return true;
}

// Serves both the help text and refusals, hence the stream as a parameter. An unknown command
// prints nothing.
void PrintCommandForms(FILE *out, const std::string &command)
{
    const Command *c = FindCommand(command);
    if (c == nullptr)
        return;
    fprintf(out, "orvexcam %s: %s\n", c->name, c->what);
    // A first pass finds the longest form of this command so that the second can line up the
    // descriptions. For encode the longest is codec=hevc|h264 with 15 characters, so each
    // description starts after 2 + 15 + 2 = 19 columns. A command without rows prints its heading
    // only.
    int width = 0;
    for (const Form &f : kForms)
        if (command == f.command)
            width = std::max(width, static_cast<int>(std::strlen(f.shown)));
    // The star in the format takes the width as an int, which is why the length was cast above,
    // and the minus sign pads on the right.
    for (const Form &f : kForms)
        if (command == f.command)
            fprintf(out, "  %-*s  %s\n", width, f.shown, f.what);
}

// Commands appear in the order of the command table, not in that of the forms, so moving a
// command's row moves its whole section of the help.
void PrintAllForms(FILE *out)
{
    fprintf(out, "usage: orvexcam COMMAND [FORM]...; key=value and --key value alike. ORVEX_SYSROOT names the system "
                 "root (prepare builds it).\n");
    for (const Command &c : kCommands)
        PrintCommandForms(out, c.name);
}
} // namespace orvexcam
