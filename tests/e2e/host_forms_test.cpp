// The host's commands take what `orvexcam help` lists and nothing else: every command refuses a form its table does
// not have and prints its forms; every form a command that needs a prepared root lists is taken by the parser, which
// then finds the root unprepared and says so.
#include "run_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
std::string Host(const std::string &arguments, int *status)
{
    return RunCommand(std::string("'") + ORVEX_E2E_HOST + "' " + arguments, status);
}

int Exit(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The commands `help` lists: its lines "orvexcam NAME: what it does".
std::vector<std::string> Commands()
{
    int status = -1;
    std::istringstream help(Host("help", &status));
    std::vector<std::string> names;
    for (std::string line; std::getline(help, line);)
        if (line.rfind("orvexcam ", 0) == 0 && line.find(':') != std::string::npos)
            names.push_back(line.substr(9, line.find(':') - 9));
    return names;
}

// One command's forms as help shows them, each made into arguments: the optional parts dropped, the first of a
// value's alternatives taken ("record=nv12|h264|hevc" is "record=nv12", "--photo[=hdr|ull|flash]" "--photo").
std::vector<std::string> FormArguments(const std::string &command)
{
    int status = -1;
    std::istringstream help(Host("help " + command, &status));
    std::vector<std::string> forms;
    std::string line;
    std::getline(help, line);
    for (; std::getline(help, line);)
    {
        std::string shown = line.substr(2, line.find("  ", 2) - 2);
        for (size_t open = shown.find('['); open != std::string::npos; open = shown.find('['))
            shown.erase(open, shown.find(']', open) - open + 1);
        std::string arguments;
        std::istringstream words(shown);
        for (std::string word; words >> word;)
            arguments += (arguments.empty() ? "'" : " '") + word.substr(0, word.find('|')) + "'";
        forms.push_back(arguments);
    }
    return forms;
}

TEST(HostFormsTest, HelpListsEveryCommandWithItsForms)
{
    const std::vector<std::string> commands = Commands();
    // The commands the host runs, each with at least the help line naming it.
    ASSERT_EQ(commands.size(), 27u);
    int status = -1;
    const std::string all = Host("help", &status);
    ASSERT_EQ(status, 0) << all;
    for (const std::string &command : commands)
    {
        const std::string one = Host("help " + command, &status);
        ASSERT_EQ(status, 0) << command;
        EXPECT_EQ(one.rfind("orvexcam " + command + ": ", 0), 0u) << one;
        // `help` is every command's `help COMMAND`, in turn.
        EXPECT_NE(all.find(one), std::string::npos) << command;
    }
    // Every form stream takes, a line each.
    const std::string stream = Host("help stream", &status);
    for (const char *form : {"\n  frames=N ",
                             "\n  out=FOLDER ",
                             "\n  roles=preview,record ",
                             "\n  record=nv12|h264|hevc ",
                             "\n  record-size=WxH ",
                             "\n  encoders=0|1 ",
                             "\n  fragment-width=N ",
                             "\n  zoom=Z ",
                             "\n  flip=MODE ",
                             "\n  --matrix[=ROLE] ",
                             "\n  --photo[=hdr|ull|flash|tnr] ",
                             "\n  flash ",
                             "\n  sequence=ev:S,... ",
                             "\n  preview=on|off ",
                             "\n  --control zoom=Z|flip=0|1|partner=0|1 ",
                             "\n  --control effects=gaze,blur,beauty,framing ",
                             "\n  faces=N ",
                             "\n  gpu=0|1 ",
                             "\n  scene=NAME ",
                             "\n  illuminant=D65|A|F2|D50 ",
                             "\n  brightness=B ",
                             "\n  step=F@N ",
                             "\n  --3a ",
                             "\n  ev=S[@N] ",
                             "\n  --measure ",
                             "\n  shading=on|off ",
                             "\n  --af ",
                             "\n  distance=MM ",
                             "\n  --rgbir ",
                             "\n  fault=KIND@N[xCOUNT][:DETAIL] ",
                             "\n  --fault-matrix ",
                             "\n  phase=NAME ",
                             "\n  --alloc-loop[=DETAIL] ",
                             "\n  psys-timeout=MS "})
        EXPECT_NE(stream.find(form), std::string::npos) << form << "\n" << stream;
    // The still's ways of making it, and the optional libraries prepare installs, a form each.
    const std::string photo = Host("help photo", &status);
    for (const char *form : {"\n  hdr=0|1 ", "\n  tnr=0|1 "})
        EXPECT_NE(photo.find(form), std::string::npos) << form << "\n" << photo;
    const std::string prepare = Host("help prepare", &status);
    for (const char *form : {"\n  cp=0|1 ", "\n  rvk=0|1 ", "\n  fx=0|1 ", "\n  tnr=0|1 "})
        EXPECT_NE(prepare.find(form), std::string::npos) << form << "\n" << prepare;
    Host("help no-such-command", &status);
    EXPECT_EQ(Exit(status), 2);
}

// A key no command declares, in both spellings, and a flag given a value: refused with the command's forms, before
// the command does anything.
TEST(HostFormsTest, EveryCommandRefusesAFormItDoesNotHaveAndPrintsItsForms)
{
    const std::vector<std::string> commands = Commands();
    ASSERT_FALSE(commands.empty());
    for (const std::string &command : commands)
    {
        int status = -1;
        const std::string forms = Host("help " + command, &status);
        for (const std::string bad : {"--no-such-form 1", "no-such-form=1"})
        {
            // Any key=value is a stream of graph's configuration, its sink's name the key.
            if (command == "graph" && bad.find('=') != std::string::npos)
                continue;
            const std::string out = Host(command + " " + bad + " 2>&1", &status);
            EXPECT_EQ(Exit(status), 2) << command << " " << bad << "\n" << out;
            EXPECT_NE(out.find("orvexcam " + command + ": bad argument '"), std::string::npos) << out;
            EXPECT_NE(out.find(forms), std::string::npos) << command << " " << bad << "\n" << out;
        }
    }
    int status = -1;
    const std::string out = Host("stream --3a=1 2>&1", &status);
    EXPECT_EQ(Exit(status), 2) << out;
    EXPECT_NE(out.find("bad argument '--3a=1' (takes no value)"), std::string::npos) << out;
    EXPECT_EQ(Exit((Host("stream --frames 2>&1", &status), status)), 2);
}

// A form given a value the command does not take, or a command missing what it needs, is a usage error too: the
// command says what is wrong and the host prints its forms.
TEST(HostFormsTest, AWrongValueShowsTheCommandsForms)
{
    const struct
    {
        const char *command;
        const char *arguments;
    } cases[] = {
        {"hal", "frames=0"},
        {"usecase", "frames=100001"},
        {"psys", "frames=0"},
        {"ltm", "type=4"},
        {"ulo", "--gbce variant=3"},
        {"ulo", "--two-exposure scene=dim"},
        {"tuning", ""},
        {"tuning3a", ""},
        {"pgc", ""},
        {"p2p", "stats frames=0"},
        {"dvs", "mesh zoom=x"},
        {"dvs", "shake frames=-1"},
        {"3a", "frames=0"},
        {"ext", ""},
        {"isp", "width=0"},
        {"encode", "frames=10"},
        {"photo", "sw=1"},
        {"prepare", "cp=2"},
        {"help", "no-such-command"},
    };
    for (const auto &c : cases)
    {
        int status = -1;
        const std::string forms = Host(std::string("help ") + c.command, &status);
        const std::string out = Host(std::string(c.command) + " " + c.arguments + " 2>&1", &status);
        EXPECT_EQ(Exit(status), 2) << c.command << " " << c.arguments << "\n" << out;
        EXPECT_NE(out.find(forms), std::string::npos) << c.command << " " << c.arguments << "\n" << out;
    }
}

// On a root prepare has not filled, each form of each command that needs one is taken and the command names what is
// missing instead of failing inside the transform or the media runtime ("media-runtime encoder failed").
TEST(HostFormsTest, EveryFormOfACommandThatNeedsAPreparedRootIsTakenAndTheRootNamed)
{
    TempDir temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string root = "ORVEX_SYSROOT='" + temp.Path().string() + "' ";
    const struct
    {
        const char *command;
        const char *missing;
    } cases[] = {{"stream", "registry files"},   {"streams", "registry files"}, {"soak", "registry files"},
                 {"controls", "registry files"}, {"graph", "graph descriptor"}, {"media", "registry files"},
                 {"photo", "media runtime"}};
    for (const auto &c : cases)
    {
        std::vector<std::string> forms = FormArguments(c.command);
        forms.push_back("");
        for (const std::string &form : forms)
        {
            int status = -1;
            const std::string out =
                RunCommand(root + "'" + ORVEX_E2E_HOST + "' " + c.command + " " + form + " 2>&1", &status);
            EXPECT_EQ(Exit(status), 1) << c.command << " " << form << "\n" << out;
            EXPECT_NE(out.find(std::string("orvexcam ") + c.command + ": run `orvexcam prepare` first: no " +
                               c.missing + " in " + temp.Path().string()),
                      std::string::npos)
                << c.command << " " << form << "\n"
                << out;
        }
    }
    // A photo by WIC needs neither the media runtime nor the display adapter.
    int status = -1;
    const std::string photo = (temp.Path() / "wic.jpg").string();
    const std::string out = RunCommand(root + "'" + ORVEX_E2E_HOST + "' photo sw=1 out=" + photo + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}
// The README's list of the host's commands is the host's own: the lines `orvexcam` prints without a command.
TEST(HostFormsTest, TheReadmeListsTheCommandsTheHostHas)
{
    std::ifstream file(ORVEX_E2E_README);
    ASSERT_TRUE(file) << ORVEX_E2E_README;
    std::vector<std::string> listed;
    bool in = false;
    for (std::string line; std::getline(file, line);)
    {
        if (line.find("The commands:") != std::string::npos)
            in = true;
        else if (in && line.rfind("    ", 0) == 0)
            listed.push_back(line.substr(4));
        else if (in && !listed.empty())
            break;
    }
    int status = -1;
    std::istringstream usage(Host("2>&1", &status));
    EXPECT_EQ(Exit(status), 2);
    std::vector<std::string> printed;
    for (std::string line; std::getline(usage, line);)
        if (line.rfind("  ", 0) == 0)
            printed.push_back(line.substr(2));
    ASSERT_EQ(printed.size(), Commands().size());
    EXPECT_EQ(listed, printed);
}

} // namespace
