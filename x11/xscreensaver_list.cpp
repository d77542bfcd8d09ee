#include "x11/xscreensaver_list.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line of a resource file: where it starts, where its text ends (before the newline) and where
// the next line starts.
struct LINE {
    size_t begin;
    size_t end;
    size_t next;
};

std::vector<LINE> SplitLines(const std::string& text)
{
    std::vector<LINE> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t newline = text.find('\n', at);
        size_t end = newline == std::string::npos ? text.size() : newline;
        lines.push_back({at, end, newline == std::string::npos ? end : end + 1});
        at = lines.back().next;
    }
    return lines;
}

int IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

int EndsWithBackslash(const std::string& text, const LINE& line)
{
    return line.end > line.begin && text[line.end - 1] == '\\';
}

// A resource's value: its lines (the name's line and every continuation), and where on the first
// line the value begins.
struct RESOURCE {
    size_t first;   // index of the name's line
    size_t last;    // index of its last continuation line
    size_t value;   // offset in the text just after "name:"
};

// The resource `name` (as "programs", written "programs:" or "*programs:"), or 0.
int FindResource(const std::string& text, const std::vector<LINE>& lines, const char* name,
                 RESOURCE* found)
{
    size_t length = strlen(name);
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t at = lines[i].begin;
        while (at < lines[i].end && IsBlank(text[at]))
            ++at;
        if (at < lines[i].end && text[at] == '*')
            ++at;
        size_t last = i;
        while (last + 1 < lines.size() && EndsWithBackslash(text, lines[last]))
            ++last;
        int named = text.compare(at, length, name) == 0 && at + length < lines[i].end &&
                    text[at + length] == ':';
        if (named) {
            *found = {i, last, at + length + 1};
            return 1;
        }
        i = last;  // a continuation line names no resource
    }
    return 0;
}

// The programs of a list: the value with its continuations joined, cut at each "\n".
std::vector<std::string> Entries(const std::string& text, const std::vector<LINE>& lines,
                                 const RESOURCE& r)
{
    std::string value;
    for (size_t i = r.first; i <= r.last; ++i) {
        size_t from = i == r.first ? r.value : lines[i].begin;
        size_t to = lines[i].end - (i < r.last ? 1 : 0);
        value.append(text, from, to - from);
    }
    std::vector<std::string> entries;
    size_t at = 0;
    while (at <= value.size()) {
        size_t cut = value.find("\\n", at);
        std::string entry = Trim(value.substr(at, cut == std::string::npos ? cut : cut - at));
        if (!entry.empty())
            entries.push_back(entry);
        if (cut == std::string::npos)
            break;
        at = cut + 2;
    }
    return entries;
}

// Whether an entry runs a program named kova: past the "-" of a disabled entry, a visual such as
// "GL:" and a quoted name, the command's first word, quoted or not, ends in "/kova" or is "kova".
int IsKovaEntry(const std::string& entry)
{
    size_t at = 0;
    auto skipBlanks = [&]() {
        while (at < entry.size() && IsBlank(entry[at]))
            ++at;
    };
    skipBlanks();
    if (at < entry.size() && entry[at] == '-') {
        ++at;
        skipBlanks();
    }
    size_t word = entry.find_first_of(" \t", at);
    std::string first = entry.substr(at, word == std::string::npos ? word : word - at);
    if (!first.empty() && first.back() == ':' && first[0] != '"') {
        at += first.size();
        skipBlanks();
    }
    if (at < entry.size() && entry[at] == '"') {
        size_t close = entry.find('"', at + 1);
        if (close == std::string::npos)
            return 0;
        at = close + 1;
        skipBlanks();
    }
    std::string command;
    char quote = at < entry.size() && (entry[at] == '\'' || entry[at] == '"') ? entry[at] : 0;
    if (quote) {
        size_t close = entry.find(quote, at + 1);
        command = entry.substr(at + 1, close == std::string::npos ? close : close - at - 1);
    } else {
        size_t end = entry.find_first_of(" \t", at);
        command = entry.substr(at, end == std::string::npos ? end : end - at);
    }
    size_t slash = command.rfind('/');
    return command.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                           "kova") == 0;
}

// A list line as XScreenSaver writes its own: entries indented (disabled ones from the margin), a
// "\n" after each, and the backslash that continues the value.
std::string ListLine(const std::string& entry, int more = 1)
{
    return (entry[0] == '-' ? "" : "\t\t\t\t") + entry + "\t\t\t    \\n" + (more ? "\\\n" : "\n");
}

std::string NewList(const std::vector<std::string>& defaults, const std::string& entry)
{
    std::string list = "programs:\t\t\t\t\t\t\t\t      \\\n";
    for (const std::string& program : defaults)
        list += ListLine(program);
    return list + ListLine(entry) + "\n";
}

// "selected:" counts from the start of the list the daemon makes: the user's programs, then those
// of the app-defaults that the user's do not name. One more program of the user's moves every
// selection among the latter by one.
void MoveSelection(std::string* text, size_t userPrograms)
{
    std::vector<LINE> lines = SplitLines(*text);
    RESOURCE r;
    if (!FindResource(*text, lines, "selected", &r))
        return;
    size_t at = r.value;
    while (at < lines[r.first].end && IsBlank((*text)[at]))
        ++at;
    char* end = nullptr;
    errno = 0;
    long selected = strtol(text->c_str() + at, &end, 10);
    size_t digits = static_cast<size_t>(end - text->c_str()) - at;
    if (errno || !digits || selected < 0 || static_cast<size_t>(selected) < userPrograms ||
        selected == LONG_MAX)
        return;
    text->replace(at, digits, std::to_string(selected + 1));
}

int ReadFile(const std::string& path, std::string* text)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    text->clear();
    char block[8192];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        text->append(block, n);
    int ok = !ferror(f);
    fclose(f);
    return ok;
}

// Writes `text` to `path` through a new file beside it, renamed over it once complete, so that the
// daemon, which reads the file on every activation, never sees half of it.
int WriteFileWhole(const std::string& path, const std::string& text, mode_t mode)
{
    std::string temporary = path + ".kova-new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // The caller reports strerror(errno): it must be the first failure's, not the clean-up's.
    int ok = done == text.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int failure = ok ? 0 : (done == text.size() ? errno : EIO);
    if (close(fd) != 0 && ok) {
        ok = 0;
        failure = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) == 0)
        return 1;
    if (ok)
        failure = errno;
    unlink(temporary.c_str());
    errno = failure;
    return 0;
}

// How the entry names this program: as XScreenSaver names its bundled hacks where the package put
// it, else by its whole path, quoted for the shell the daemon then runs it through.
std::string HackCommand(const char* installedHack)
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "kova";
    self[n] = 0;
    char installed[PATH_MAX];
    if (realpath(installedHack, installed) && strcmp(installed, self) == 0)
        return "kova";
    std::string path = self;
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") ==
        std::string::npos)
        return path;
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string HomeDirectory()
{
    const char* home = getenv("HOME");
    if (home && *home)
        return home;
    struct passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

}  // namespace

int AddToProgramList(const std::string& settings, int exists, const std::string& defaults,
                     const std::string& entry, std::string* out)
{
    std::vector<LINE> defaultLines = SplitLines(defaults);
    RESOURCE d;
    std::vector<std::string> defaultPrograms;
    if (FindResource(defaults, defaultLines, "programs", &d))
        defaultPrograms = Entries(defaults, defaultLines, d);
    if (!exists) {
        *out = "# XScreenSaver Preferences File\n"
               "# Written by kova --add-to-xscreensaver: XScreenSaver's own list of programs, "
               "and KOVA.\n\n" +
               NewList(defaultPrograms, entry);
        return LIST_CREATED;
    }
    std::vector<LINE> lines = SplitLines(settings);
    RESOURCE r;
    if (!FindResource(settings, lines, "programs", &r)) {
        *out = settings;
        if (!out->empty() && out->back() != '\n')
            *out += '\n';
        *out += "\n" + NewList(defaultPrograms, entry);
        return LIST_CREATED;
    }
    std::vector<std::string> programs = Entries(settings, lines, r);
    for (const std::string& program : programs) {
        if (IsKovaEntry(program)) {
            *out = settings;
            return LIST_ALREADY;
        }
    }
    // The entry goes after the last line that holds one; blank continuation lines after it stay.
    size_t k = r.last;
    size_t from = 0, to = 0;
    for (;; --k) {
        from = k == r.first ? r.value : lines[k].begin;
        to = lines[k].end - (k < r.last ? 1 : 0);
        while (to > from && IsBlank(settings[to - 1]))
            --to;
        if (to > from || k == r.first)
            break;
    }
    int closed = to - from >= 2 && settings.compare(to - 2, 2, "\\n") == 0;
    int more = k < r.last;
    std::string line = ListLine(entry, more);
    if (closed && more) {
        // As XScreenSaver writes it: every entry continued, and a blank line closing the value.
        *out = settings.substr(0, lines[k].next) + line + settings.substr(lines[k].next);
    } else {
        *out = settings.substr(0, to) + (to > from && !closed ? "\\n" : "") + "\\\n" + line +
               settings.substr(lines[k].next);
    }
    MoveSelection(out, programs.size());
    return LIST_ADDED;
}

int AddToXScreenSaver(const char* installedHack, const char* defaultsPath)
{
    std::string home = HomeDirectory();
    if (home.empty()) {
        fprintf(stderr, "kova: no home directory (HOME is not set)\n");
        return 1;
    }
    std::string path = home + "/.xscreensaver";
    char real[PATH_MAX];
    if (realpath(path.c_str(), real))
        path = real;  // a link stays a link: the file it names is the one rewritten
    std::string settings, defaults, written;
    struct stat info;
    int exists = stat(path.c_str(), &info) == 0;
    if (exists && !ReadFile(path, &settings)) {
        fprintf(stderr, "kova: cannot read %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    int haveDefaults = ReadFile(defaultsPath, &defaults);
    int defaultsError = haveDefaults ? 0 : errno;
    std::string entry = "\"KOVA\"  " + HackCommand(installedHack) + " --root";
    int result = AddToProgramList(settings, exists, defaults, entry, &written);
    // A list made without XScreenSaver's own would hide every other screen saver.
    if (!haveDefaults && (!exists || result == LIST_CREATED)) {
        fprintf(stderr, "kova: cannot read XScreenSaver's own list in %s: %s; nothing was changed\n",
                defaultsPath, strerror(defaultsError));
        return 1;
    }
    if (result == LIST_ALREADY) {
        printf("KOVA is already in the list of %s; nothing was changed.\n", path.c_str());
        return 0;
    }
    std::string backup = path + ".before-kova";
    mode_t mode = exists ? (info.st_mode & 07777) : 0644;
    if (exists && !WriteFileWhole(backup, settings, mode)) {
        fprintf(stderr, "kova: cannot write %s: %s\n", backup.c_str(), strerror(errno));
        return 1;
    }
    if (!WriteFileWhole(path, written, mode)) {
        fprintf(stderr, "kova: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    if (!exists)
        printf("Wrote %s: XScreenSaver's own list of screen savers, with KOVA at its end.\n",
               path.c_str());
    else if (result == LIST_CREATED)
        printf("Added XScreenSaver's own list of screen savers, with KOVA at its end, to %s; the "
               "file as it was is %s.\n",
               path.c_str(), backup.c_str());
    else
        printf("Added KOVA at the end of the list in %s; the file as it was is %s.\n",
               path.c_str(), backup.c_str());
    printf("Pick \"KOVA\" in xscreensaver-settings to make it your screen saver.\n");
    return 0;
}
