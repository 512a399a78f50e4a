// The readable source files of the simulated module's sample data: lines "key = value ...", where a value is
// a bare word or "name=value"; "#" starts a comment.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sim
{
struct SourceLine
{
    int number = 0;
    std::string key;
    std::vector<std::string> bare;
    std::map<std::string, std::string> named;
    std::string text; // everything behind the "="
};

// A line "base = NAME" reads the file NAME of the same folder in its place, so a variant lists only the lines
// it adds or overrides (a later line of a key read as one value wins).
bool ReadSourceFile(const std::string &path, std::vector<SourceLine> *lines, std::string *error);

// A named value as a number, a whole number within limits, or a comma-separated list of count numbers; a
// number is finite ("nan" and "inf" are refused).
bool SourceNumber(const SourceLine &line, const char *name, double *out, std::string *error);
bool SourceInteger(const SourceLine &line, const char *name, double low, double high, long long *out,
                   std::string *error);
bool SourceList(const SourceLine &line, const char *name, size_t count, double *out, std::string *error);
// A named comma-separated list of any length (appended to out).
bool SourceNumbers(const SourceLine &line, const char *name, std::vector<double> *out, std::string *error);

// SourceInteger into a field of its own type.
template <class T>
bool SourceIntegerAs(const SourceLine &line, const char *name, T *out, double low, double high, std::string *error)
{
    long long v = 0;
    if (!SourceInteger(line, name, low, high, &v, error))
        return false;
    *out = static_cast<T>(v);
    return true;
}
} // namespace sim
