/*
 * Reads text files of "key = value" lines into one flat list and turns the named values on a line
 * into numbers. Reading runs top to bottom: comments and blank lines drop out, each remaining line
 * is split into bare words and name=value pairs, and a base line is replaced by the lines of the
 * file it names. The reader and the base handling call each other, with a depth count passed along
 * to bound the recursion. The number functions work later on a single parsed line. Failures return
 * false with a message in error, and lines or numbers stored before the failure stay in the
 * output.
 */
#include "sim/source/sim_source_file.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim
{
namespace
{
// A variant names the file it departs from; deeper chains are refused so a loop of files cannot recurse.
constexpr int kMaxBaseDepth = 4;

bool ReadSourceFileAt(const std::string &path, int depth, std::vector<SourceLine> *lines, std::string *error);

bool ReadBase(const std::string &path, const SourceLine &line, int depth, std::vector<SourceLine> *lines,
              std::string *error)
{
    // A file name containing "=" is refused too, since the word split has already filed it under
    // named.
    if (line.bare.size() != 1 || !line.named.empty())
    {
        *error = path + ":" + std::to_string(line.number) + ": base needs one file name";
        return false;
    }
    const std::string &name = line.bare[0];
    if (name.find('/') != std::string::npos || name == "." || name == "..")
    {
        *error = path + ":" + std::to_string(line.number) + ": base names a file of the same folder";
        return false;
    }
    // The file first asked for has depth 0, so a chain of four base files below it is read and a
    // base line in the fourth is refused. A file naming itself ends here as well.
    if (depth >= kMaxBaseDepth)
    {
        *error = path + ":" + std::to_string(line.number) + ": base files nest too deep";
        return false;
    }
    // The folder keeps its slash: "a/b.txt" gives "a/", while a bare "b.txt" gives an empty folder
    // and the base name is opened as it stands.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return ReadSourceFileAt(folder + name, depth + 1, lines, error);
}

bool ReadSourceFileAt(const std::string &path, int depth, std::vector<SourceLine> *lines, std::string *error)
{
    std::ifstream in(path);
    if (!in)
    {
        *error = "cannot open " + path;
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text))
    {
        // Counted before anything is skipped, so messages give the line's place in the file.
        ++number;
        const size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.resize(hash);
        if (text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const size_t eq = text.find('=');
        if (eq == std::string::npos)
        {
            *error = path + ":" + std::to_string(number) + ": expected key = value";
            return false;
        }
        SourceLine line;
        line.number = number;
        line.key = text.substr(0, eq);
        // The tail goes first; for a blank key npos + 1 wraps to 0 and the whole key is erased.
        line.key.erase(line.key.find_last_not_of(" \t") + 1);
        line.key.erase(0, line.key.find_first_not_of(" \t"));
        line.text = text.substr(eq + 1);
        // Words split at white space, so a pair or list must be written without spaces: "auto
        // r=1.5 g=1,2" gives bare "auto", r "1.5" and g "1,2". A repeated name keeps its last
        // value.
        std::istringstream words(line.text);
        std::string token;
        while (words >> token)
        {
            const size_t inner = token.find('=');
            if (inner == std::string::npos)
                line.bare.push_back(token);
            else
                line.named[token.substr(0, inner)] = token.substr(inner + 1);
        }
        if (line.key == "base")
        {
            // The base's lines land at this point in the list, ahead of what follows here, which
            // lets later lines override them.
            if (!ReadBase(path, line, depth, lines, error))
                return false;
            continue;
        }
        lines->push_back(line);
    }
    return true;
}
} // namespace

bool ReadSourceFile(const std::string &path, std::vector<SourceLine> *lines, std::string *error)
{
    return ReadSourceFileAt(path, 0, lines, error);
}

bool SourceNumber(const SourceLine &line, const char *name, double *out, std::string *error)
{
    // The messages from here on carry no path or line number; a caller that wants them adds them.
    auto it = line.named.find(name);
    if (it == line.named.end())
    {
        *error = std::string("missing ") + name;
        return false;
    }
    char *end = nullptr;
    *out = strtod(it->second.c_str(), &end);
    // Refuses an empty value, trailing characters as in "12ms", and an overflow such as "1e999",
    // which strtod turns into infinity.
    if (end == it->second.c_str() || *end != '\0' || !std::isfinite(*out))
    {
        *error = std::string("not a number: ") + name + "=" + it->second;
        return false;
    }
    return true;
}

bool SourceInteger(const SourceLine &line, const char *name, double low, double high, long long *out,
                   std::string *error)
{
    double v = 0;
    if (!SourceNumber(line, name, &v, error))
        return false;
    // Both limits are inclusive, and the test is on the value rather than the spelling: "1e3"
    // passes as 1000, 2.5 does not.
    if (v < low || v > high || v != std::floor(v))
    {
        *error = std::string(name) + " out of range";
        return false;
    }
    *out = static_cast<long long>(v);
    return true;
}

bool SourceList(const SourceLine &line, const char *name, size_t count, double *out, std::string *error)
{
    auto it = line.named.find(name);
    if (it == line.named.end())
    {
        *error = std::string("missing ") + name;
        return false;
    }
    std::istringstream in(it->second);
    std::string item;
    size_t n = 0;
    while (n < count && std::getline(in, item, ','))
    {
        char *end = nullptr;
        out[n] = strtod(item.c_str(), &end);
        if (end == item.c_str() || *end != '\0' || !std::isfinite(out[n]))
            break;
        ++n;
    }
    // A short list and a bad item both end here: "1,x,3" stops with n at 1.
    if (n != count)
    {
        *error = std::string(name) + " needs " + std::to_string(count) + " numbers";
        return false;
    }
    return true;
}
bool SourceNumbers(const SourceLine &line, const char *name, std::vector<double> *out, std::string *error)
{
    auto it = line.named.find(name);
    if (it == line.named.end())
    {
        *error = std::string("missing ") + name;
        return false;
    }
    std::istringstream in(it->second);
    std::string item;
    while (std::getline(in, item, ','))
    {
        char *end = nullptr;
        // Stored before it is checked, so on failure the refused item is the last one in out.
        out->push_back(strtod(item.c_str(), &end));
        if (end == item.c_str() || *end != '\0' || !std::isfinite(out->back()))
        {
            *error = std::string("not a number list: ") + name;
            return false;
        }
    }
    return true;
}
} // namespace sim
