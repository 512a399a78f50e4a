// The host's commands and the forms of their arguments: one table, read by the argument parser and printed by
// `orvexcam help`, so that what help lists is what the commands take.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orvexcam
{
// How a form is written: `--key` alone; `key=V` or `--key V`; `--key` alone or `key=V` / `--key=V` (never the next
// argument); a fixed word; any word (a file, a group id); any key=V (the graph's stream sinks).
enum class Takes
{
    Flag,
    Value,
    MaybeValue,
    Word,
    AnyWord,
    AnyKey,
};

struct Form
{
    const char *command;
    // The key without its dashes, or the word; unused for AnyWord and AnyKey.
    const char *key;
    Takes takes;
    // How help shows it, e.g. "frames=N", "--3a", "--photo[=hdr|ull|flash]".
    const char *shown;
    const char *what;
};

struct Command
{
    const char *name;
    const char *what;
};

// One argument as read: a key with its value (empty for a flag), or a word (key empty).
struct Argument
{
    std::string key;
    std::string value;
    bool hasValue = false;
};

const std::vector<Command> &Commands();
const std::vector<Form> &Forms();
const Command *FindCommand(const std::string &name);

// The arguments after the command's name, each against the command's forms; on a form the command does not have it
// names the argument and prints the command's forms on standard error, and returns false.
bool ReadArguments(const std::string &command, int argc, char *const *argv, std::vector<Argument> *out);

// One line a form, under a line naming the command.
void PrintCommandForms(FILE *out, const std::string &command);
// Every command with its forms.
void PrintAllForms(FILE *out);
} // namespace orvexcam
