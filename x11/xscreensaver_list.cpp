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

// One line of a resource file: where it starts, where its text ends (before "\n", or "\r\n" in a
// file of CRLF lines) and where the next line starts.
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
        size_t next = newline == std::string::npos ? text.size() : newline + 1;
        size_t end = newline == std::string::npos ? text.size() : newline;
        if (newline != std::string::npos && end > at && text[end - 1] == '\r')
            --end;
        lines.push_back({at, end, next});
        at = next;
    }
    return lines;
}

// The line end a file uses, as its first line shows it: what is added ends the same way.
const char* LineEnd(const std::string& text)
{
    size_t newline = text.find('\n');
    return newline != std::string::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n"
                                                                                    : "\n";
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

// Where line i holds a piece of the value: after the name on its first line, up to the backslash
// that continues it (the last line has one too where the file ends right after it).
void ValuePiece(const std::string& text, const std::vector<LINE>& lines, const RESOURCE& r,
                size_t i, size_t* from, size_t* to)
{
    *from = i == r.first ? r.value : lines[i].begin;
    *to = lines[i].end - (EndsWithBackslash(text, lines[i]) ? 1 : 0);
    if (*to < *from)
        *to = *from;
}

// One program of a list: its text, and the stretch of the joined value it takes, from the end of
// the one before up to and with its own "\n".
struct ENTRY {
    std::string text;
    size_t begin;
    size_t end;
};

// The value with its continuations joined.
std::string JoinedValue(const std::string& text, const std::vector<LINE>& lines, const RESOURCE& r)
{
    std::string value;
    for (size_t i = r.first; i <= r.last; ++i) {
        size_t from, to;
        ValuePiece(text, lines, r, i, &from, &to);
        value.append(text, from, to - from);
    }
    return value;
}

// The programs of a list: the joined value cut at each "\n".
std::vector<ENTRY> Entries(const std::string& text, const std::vector<LINE>& lines,
                           const RESOURCE& r)
{
    std::string value = JoinedValue(text, lines, r);
    std::vector<ENTRY> entries;
    size_t at = 0;
    while (at <= value.size()) {
        size_t cut = value.find("\\n", at);
        size_t end = cut == std::string::npos ? value.size() : cut + 2;
        std::string entry = Trim(value.substr(at, cut == std::string::npos ? cut : cut - at));
        if (!entry.empty())
            entries.push_back({entry, at, end});
        if (cut == std::string::npos)
            break;
        at = end;
    }
    return entries;
}

std::vector<ENTRY> ProgramsOf(const std::string& text)
{
    std::vector<LINE> lines = SplitLines(text);
    RESOURCE r;
    if (!FindResource(text, lines, "programs", &r))
        return {};
    return Entries(text, lines, r);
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
std::string ListLine(const std::string& entry, const char* newline, int more = 1)
{
    return (entry[0] == '-' ? "" : "\t\t\t\t") + entry + "\t\t\t    \\n" + (more ? "\\" : "") +
           newline;
}

std::string NewList(const std::vector<ENTRY>& defaults, const std::string& entry,
                    const char* newline)
{
    std::string list = std::string("programs:\t\t\t\t\t\t\t\t      \\") + newline;
    for (const ENTRY& program : defaults)
        list += ListLine(program.text, newline);
    return list + ListLine(entry, newline) + newline;
}

// The number of "selected:", with where its digits are; 0 where there is none that is a whole
// number from 0 up.
int FindSelection(const std::string& text, long* selected, size_t* at, size_t* digits)
{
    std::vector<LINE> lines = SplitLines(text);
    RESOURCE r;
    if (!FindResource(text, lines, "selected", &r))
        return 0;
    *at = r.value;
    while (*at < lines[r.first].end && IsBlank(text[*at]))
        ++*at;
    char* end = nullptr;
    errno = 0;
    *selected = strtol(text.c_str() + *at, &end, 10);
    *digits = static_cast<size_t>(end - text.c_str()) - *at;
    return !errno && *digits && *selected >= 0 && *selected < LONG_MAX &&
           text[*at] >= '0' && text[*at] <= '9';
}

// "selected:" counts from the start of the list the daemon makes: the user's programs, then those
// of the app-defaults that the user's do not name. One more program of the user's moves every
// selection among the latter by one.
void MoveSelection(std::string* text, size_t userPrograms)
{
    long selected;
    size_t at, digits;
    if (FindSelection(*text, &selected, &at, &digits) &&
        static_cast<size_t>(selected) >= userPrograms)
        text->replace(at, digits, std::to_string(selected + 1));
}

// An entry as the daemon compares it when it merges the lists: blanks between words do not count.
std::string Normalized(const std::string& entry)
{
    std::string out;
    for (char c : entry) {
        if (IsBlank(c) || c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The list the daemon runs from: the user's programs, then the app-defaults' it does not name.
std::vector<std::string> MergedList(const std::vector<ENTRY>& user,
                                    const std::vector<ENTRY>& defaults)
{
    std::vector<std::string> merged;
    for (const ENTRY& e : user)
        merged.push_back(Normalized(e.text));
    size_t own = merged.size();
    for (const ENTRY& e : defaults) {
        std::string d = Normalized(e.text);
        size_t i = 0;
        while (i < own && merged[i] != d)
            ++i;
        if (i == own)
            merged.push_back(d);
    }
    return merged;
}

// The text with every kova entry taken out of its programs: lines left with nothing but blanks
// go, and where the list's last line went, the line before it no longer continues the value.
std::string WithoutKova(const std::string& text, const std::vector<LINE>& lines,
                        const RESOURCE& r, const std::vector<ENTRY>& entries)
{
    size_t span = lines[r.last].next - lines[r.first].begin;
    std::vector<unsigned char> gone(span, 0);
    // The entries' stretches are in the joined value: each piece of it is found on its line.
    size_t valueAt = 0;
    for (size_t i = r.first; i <= r.last; ++i) {
        size_t from, to;
        ValuePiece(text, lines, r, i, &from, &to);
        size_t length = to - from;
        for (const ENTRY& e : entries) {
            if (!IsKovaEntry(e.text) || e.end <= valueAt || e.begin >= valueAt + length)
                continue;
            size_t b = (e.begin > valueAt ? e.begin : valueAt) - valueAt;
            size_t end = (e.end < valueAt + length ? e.end : valueAt + length) - valueAt;
            for (size_t k = b; k < end; ++k)
                gone[from + k - lines[r.first].begin] = 1;
        }
        valueAt += length;
    }
    std::string out = text.substr(0, lines[r.first].begin);
    int lastWent = 0;
    for (size_t i = r.first; i <= r.last; ++i) {
        size_t from, to;
        ValuePiece(text, lines, r, i, &from, &to);
        std::string line = text.substr(lines[i].begin, from - lines[i].begin);
        int cut = 0, blank = 1;
        for (size_t k = from; k < to; ++k) {
            if (gone[k - lines[r.first].begin]) {
                cut = 1;
            } else {
                line += text[k];
                blank = blank && IsBlank(text[k]);
            }
        }
        lastWent = i == r.last && cut && blank && i != r.first;
        if (cut && blank && i != r.first)
            continue;
        line += text.substr(to, lines[i].next - to);
        out += line;
    }
    if (lastWent && !EndsWithBackslash(text, lines[r.last])) {
        // The line now last of the list keeps its newline but no longer its backslash.
        size_t newline = out.size();
        while (newline > 0 && (out[newline - 1] == '\n' || out[newline - 1] == '\r'))
            --newline;
        if (newline > 0 && out[newline - 1] == '\\')
            out.erase(newline - 1, 1);
    }
    return out + text.substr(lines[r.last].next);
}

// Sets "selected:" to `selected`, or takes the resource out where it is negative: XScreenSaver
// then picks as it does by default.
void SetSelection(std::string* text, long selected)
{
    long old;
    size_t at, digits;
    if (!FindSelection(*text, &old, &at, &digits))
        return;
    if (selected >= 0) {
        text->replace(at, digits, std::to_string(selected));
        return;
    }
    std::vector<LINE> lines = SplitLines(*text);
    RESOURCE r;
    FindResource(*text, lines, "selected", &r);
    text->erase(lines[r.first].begin, lines[r.last].next - lines[r.first].begin);
}

// Reads the file whole, up to MAX_SETTINGS_BYTES. 1, or 0 with errno set (EFBIG: larger).
int ReadFile(const std::string& path, std::string* text)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    text->clear();
    struct stat info;
    int ok = fstat(fileno(f), &info) == 0;
    if (ok && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > MAX_SETTINGS_BYTES) {
        fclose(f);
        errno = EFBIG;
        return 0;
    }
    char block[8192];
    size_t n;
    while (ok && (n = fread(block, 1, sizeof block, f)) > 0) {
        if (text->size() + n > MAX_SETTINGS_BYTES) {
            fclose(f);
            errno = EFBIG;
            return 0;
        }
        text->append(block, n);
    }
    ok = ok && !ferror(f);
    int failure = errno;
    fclose(f);
    errno = failure;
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

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that ~/.xscreensaver is: itself, or the one its chain of symbolic links ends at, which
// need not exist yet. Returns 1 with *target (and *named, ~/.xscreensaver itself), or 0 with the
// reason in *error.
int SettingsFile(std::string* target, std::string* named, std::string* error)
{
    std::string home = HomeDirectory();
    if (home.empty()) {
        *error = "no home directory (HOME is not set)";
        return 0;
    }
    std::string path = home + "/.xscreensaver";
    *named = path;
    std::string at = path;
    // As many links as the kernel follows in a path before it calls it a loop.
    for (int links = 0; links <= 40; ++links) {
        struct stat info;
        if (lstat(at.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
            *target = at;
            return 1;
        }
        if (lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                *error = "cannot read " + at + ": " + strerror(errno);
                return 0;
            }
            *target = at;
            return 1;
        }
        char link[PATH_MAX];
        ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) {
            *error = "cannot read the link " + at + ": " + strerror(errno);
            return 0;
        }
        link[n] = 0;
        at = link[0] == '/' ? std::string(link) : FolderOf(at) + "/" + link;
    }
    *error = path + " is a loop of symbolic links";
    return 0;
}

// Why a file could not be read, in words.
std::string ReadError(const std::string& path, int error)
{
    if (error == EFBIG)
        return path + " is larger than " + std::to_string(MAX_SETTINGS_BYTES >> 20) +
               " MB, too large for a settings file";
    return "cannot read " + path + ": " + strerror(error);
}

int Fail(const std::string& message)
{
    fprintf(stderr, "kova: %s\n", message.c_str());
    return 1;
}

// XScreenSaver's own list: without it a new file would hide every other screen saver, and without
// XScreenSaver KOVA has nothing to be listed in.
int ReadDefaults(const char* defaultsPath, std::string* defaults)
{
    if (ReadFile(defaultsPath, defaults))
        return 1;
    if (errno == ENOENT)
        Fail(std::string("XScreenSaver is not installed (there is no ") + defaultsPath +
             "): install its package first (sudo apt install xscreensaver), then run this "
             "again; nothing was changed");
    else
        Fail(ReadError(defaultsPath, errno) + "; nothing was changed");
    return 0;
}

}  // namespace

int AddToProgramList(const std::string& settings, int exists, const std::string& defaults,
                     const std::string& entry, std::string* out)
{
    std::vector<ENTRY> defaultPrograms = ProgramsOf(defaults);
    if (!exists) {
        *out = "# XScreenSaver Preferences File\n"
               "# Written by kova --add-to-xscreensaver: XScreenSaver's own list of programs, "
               "and KOVA.\n\n" +
               NewList(defaultPrograms, entry, "\n");
        return LIST_CREATED;
    }
    const char* newline = LineEnd(settings);
    std::vector<LINE> lines = SplitLines(settings);
    RESOURCE r;
    if (!FindResource(settings, lines, "programs", &r)) {
        *out = settings;
        if (!out->empty() && out->back() != '\n')
            *out += newline;
        *out += newline + NewList(defaultPrograms, entry, newline);
        return LIST_CREATED;
    }
    std::vector<ENTRY> programs = Entries(settings, lines, r);
    for (const ENTRY& program : programs) {
        if (IsKovaEntry(program.text)) {
            *out = settings;
            return LIST_ALREADY;
        }
    }
    // The entry goes after the last line that holds one; blank continuation lines after it stay.
    size_t k = r.last;
    size_t from = 0, to = 0;
    for (;; --k) {
        ValuePiece(settings, lines, r, k, &from, &to);
        while (to > from && IsBlank(settings[to - 1]))
            --to;
        if (to > from || k == r.first)
            break;
    }
    int closed = to - from >= 2 && settings.compare(to - 2, 2, "\\n") == 0;
    int more = k < r.last;
    std::string line = ListLine(entry, newline, more);
    if (closed && more) {
        // As XScreenSaver writes it: every entry continued, and a blank line closing the value.
        *out = settings.substr(0, lines[k].next) + line + settings.substr(lines[k].next);
    } else {
        // The line that held the last entry ends in "\n" and a backslash (a last line that had
        // one already keeps it), then its own line end, or one where the file had none.
        size_t rest = lines[k].next;
        std::string end = settings.substr(lines[k].end, lines[k].next - lines[k].end);
        *out = settings.substr(0, to) + (to > from && !closed ? "\\n" : "") + "\\" +
               (end.empty() ? std::string(newline) : end) + line + settings.substr(rest);
    }
    MoveSelection(out, programs.size());
    return LIST_ADDED;
}

int RemoveFromProgramList(const std::string& settings, const std::string& before,
                          const std::string& defaults, std::string* out)
{
    *out = settings;
    std::vector<LINE> lines = SplitLines(settings);
    RESOURCE r;
    if (!FindResource(settings, lines, "programs", &r))
        return LIST_ABSENT;
    std::vector<ENTRY> programs = Entries(settings, lines, r);
    std::vector<ENTRY> kept;
    for (const ENTRY& program : programs)
        if (!IsKovaEntry(program.text))
            kept.push_back(program);
    if (kept.size() == programs.size())
        return LIST_ABSENT;
    std::vector<ENTRY> defaultPrograms = ProgramsOf(defaults);
    std::vector<std::string> merged = MergedList(programs, defaultPrograms);
    std::vector<std::string> mergedAfter = MergedList(kept, defaultPrograms);
    *out = WithoutKova(settings, lines, r, programs);
    long selected;
    size_t at, digits;
    if (!FindSelection(settings, &selected, &at, &digits) ||
        static_cast<size_t>(selected) >= merged.size())
        return LIST_REMOVED;
    std::string named = merged[static_cast<size_t>(selected)];
    if (static_cast<size_t>(selected) < programs.size() &&
        IsKovaEntry(programs[static_cast<size_t>(selected)].text)) {
        // What was chosen before KOVA came, where that is known and still listed.
        named.clear();
        long old;
        std::vector<ENTRY> oldPrograms = ProgramsOf(before);
        std::vector<std::string> oldMerged = MergedList(oldPrograms, defaultPrograms);
        if (FindSelection(before, &old, &at, &digits) &&
            static_cast<size_t>(old) < oldMerged.size())
            named = oldMerged[static_cast<size_t>(old)];
    }
    long now = -1;
    for (size_t i = 0; i < mergedAfter.size() && now < 0 && !named.empty(); ++i)
        if (mergedAfter[i] == named)
            now = static_cast<long>(i);
    if (now != selected)
        SetSelection(out, now);
    return LIST_REMOVED;
}

int AddToXScreenSaver(const char* installedHack, const char* defaultsPath)
{
    std::string path, named, error, settings, defaults, written;
    if (!SettingsFile(&path, &named, &error))
        return Fail(error + "; nothing was changed");
    if (!ReadDefaults(defaultsPath, &defaults))
        return 1;
    struct stat info, folder;
    int exists = stat(path.c_str(), &info) == 0;
    // A link may name a file in a folder that is not there: that folder is not made.
    std::string within = FolderOf(path);
    if (!exists && (stat(within.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)))
        return Fail("cannot make " + path +
                    (path == named ? "" : ", which " + named + " links to") +
                    ": there is no folder " + within + "; nothing was changed");
    if (exists && !ReadFile(path, &settings))
        return Fail(ReadError(path, errno) + "; nothing was changed");
    std::string entry = "\"KOVA\"  " + HackCommand(installedHack) + " --root";
    int result = AddToProgramList(settings, exists, defaults, entry, &written);
    if (result == LIST_ALREADY) {
        printf("KOVA is already in the list of %s; nothing was changed.\n", path.c_str());
        return 0;
    }
    std::string backup = path + ".before-kova";
    mode_t mode = exists ? (info.st_mode & 07777) : 0644;
    if (exists && !WriteFileWhole(backup, settings, mode))
        return Fail("cannot write " + backup + ": " + strerror(errno));
    if (!WriteFileWhole(path, written, mode))
        return Fail("cannot write " + path + ": " + strerror(errno));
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

int RemoveFromXScreenSaver(const char* defaultsPath)
{
    std::string path, named, error, settings, defaults, before, written;
    if (!SettingsFile(&path, &named, &error))
        return Fail(error + "; nothing was changed");
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        printf("There is no %s, so KOVA is in no list of yours; nothing was changed.\n",
               path.c_str());
        return 0;
    }
    if (!ReadFile(path, &settings))
        return Fail(ReadError(path, errno) + "; nothing was changed");
    // Without them the selection can still be kept, if not always moved back.
    if (!ReadFile(defaultsPath, &defaults))
        defaults.clear();
    std::string backup = path + ".before-kova";
    if (!ReadFile(backup, &before))
        before.clear();
    if (RemoveFromProgramList(settings, before, defaults, &written) == LIST_ABSENT) {
        printf("KOVA is not in the list of %s; nothing was changed.\n", path.c_str());
        return 0;
    }
    std::string old = path + ".with-kova";
    mode_t mode = info.st_mode & 07777;
    if (!WriteFileWhole(old, settings, mode))
        return Fail("cannot write " + old + ": " + strerror(errno));
    if (!WriteFileWhole(path, written, mode))
        return Fail("cannot write " + path + ": " + strerror(errno));
    printf("Took KOVA out of the list in %s; the file as it was is %s.\n", path.c_str(),
           old.c_str());
    return 0;
}
