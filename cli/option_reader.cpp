#include "cli/option_reader.h"

#include <cstring>

namespace {

// The value of `c` as a digit of `base` (10 or 16), or -1.
int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

int ParseUnsigned(const char* text, int hex, uint64_t low, uint64_t high, uint64_t* value)
{
    int base = 10;
    if (hex && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0')
        return 0;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        int digit = DigitValue(*p, base);
        if (digit < 0)
            return 0;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Stops before the digits could carry out of 64 bits.
        if (v > high)
            return 0;
    }
    if (v < low)
        return 0;
    *value = v;
    return 1;
}

int ParseWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value)
{
    return ParseUnsigned(text, 0, low, high, value);
}

int ParseSeed(const char* text, uint32_t* seed)
{
    uint64_t v = 0;
    // Eight hex digits at most, as a seed is written.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && strlen(text) > 10)
        return 0;
    if (!ParseUnsigned(text, 1, 0, 0xFFFFFFFFull, &v))
        return 0;
    *seed = static_cast<uint32_t>(v);
    return 1;
}

int ParseWindowId(const char* text, unsigned long* id)
{
    std::string trimmed = text;
    size_t first = trimmed.find_first_not_of(" \t\n");
    size_t last = trimmed.find_last_not_of(" \t\n");
    trimmed = first == std::string::npos ? "" : trimmed.substr(first, last - first + 1);
    uint64_t v = 0;
    if (!ParseUnsigned(trimmed.c_str(), 1, 1, MAX_WINDOW_ID, &v))
        return 0;
    *id = static_cast<unsigned long>(v);
    return 1;
}

std::string NumberError(const std::string& option, long long low, long long high,
                        const std::string& value)
{
    return option + " must be a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + value + "'";
}

std::string SeedError(const std::string& option, const std::string& value)
{
    return option + " must be an unsigned 32-bit number (decimal or 0x hex), not '" + value + "'";
}

std::string WindowIdError(const std::string& named)
{
    return named + ": not a window id (0x-hex or decimal, from 1 up to the largest X allows, " +
           "0x1fffffff = 536870911)";
}

COptionReader::COptionReader(int argc, const char* const* argv)
    : m_argc(argc), m_argv(argv), m_index(0), m_inline(nullptr)
{
}

int COptionReader::Next()
{
    // m_index starts on the program's name, so the first call reads argv[1]. At the end the
    // current word stays as it was.
    if (m_index + 1 >= m_argc)
        return 0;
    const char* word = m_argv[++m_index];
    const char* equals = strchr(word, '=');
    m_option = equals ? std::string(word, static_cast<size_t>(equals - word)) : std::string(word);
    m_inline = equals ? equals + 1 : nullptr;
    m_name.clear();
    if (word[0] == '-') {
        size_t dashes = word[1] == '-' ? 2 : 1;
        // "-", "--" and "---x" leave the name empty, so Is matches none of them and they fall
        // through to the caller's last branch.
        if (m_option.size() > dashes && m_option[dashes] != '-')
            m_name = m_option.substr(dashes);
    }
    return 1;
}

int COptionReader::Is(const char* name) const
{
    return !m_name.empty() && m_name == name;
}

int COptionReader::Flag(std::string* error) const
{
    // "--table=" is refused too: m_inline then points to an empty text, not null.
    if (m_inline) {
        *error = m_option + " takes no value";
        return 0;
    }
    return 1;
}

int COptionReader::Value(std::string* value, std::string* error)
{
    if (m_inline) {
        *value = m_inline;
        return 1;
    }
    // The next word is taken whatever it looks like: in "--sizes --table", "--table" becomes the
    // value.
    if (m_index + 1 >= m_argc) {
        *error = m_option + " needs a value";
        return 0;
    }
    *value = m_argv[++m_index];
    return 1;
}

int COptionReader::Number(long long low, long long high, long long* number, std::string* error)
{
    std::string value;
    if (!Value(&value, error))
        return 0;
    uint64_t v = 0;
    if (!ParseWholeNumber(value.c_str(), static_cast<uint64_t>(low), static_cast<uint64_t>(high),
                          &v)) {
        *error = NumberError(m_option, low, high, value);
        return 0;
    }
    *number = static_cast<long long>(v);
    return 1;
}

int COptionReader::Seed(uint32_t* seed, std::string* error)
{
    std::string value;
    if (!Value(&value, error))
        return 0;
    if (!ParseSeed(value.c_str(), seed)) {
        *error = SeedError(m_option, value);
        return 0;
    }
    return 1;
}

int COptionReader::Side(int* side, std::string* error)
{
    long long n = 0;
    if (!Number(1, MAX_SIDE, &n, error))
        return 0;
    *side = static_cast<int>(n);
    return 1;
}

int COptionReader::Unknown(std::string* error) const
{
    // "--foo=3" is reported as --foo, but "foo=3" is quoted whole.
    const char* word = Word();
    *error = word[0] == '-' ? "unknown option " + m_option
                            : "unexpected argument '" + std::string(word) + "'";
    return 0;
}

int COptionReader::WindowId(unsigned long* id, std::string* error)
{
    std::string value;
    if (!Value(&value, error))
        return 0;
    if (!ParseWindowId(value.c_str(), id)) {
        *error = WindowIdError(m_option + " " + value);
        return 0;
    }
    return 1;
}
