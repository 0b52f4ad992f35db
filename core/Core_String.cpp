/*
 * Bounds-checked edits, byte-wise conversions and path splitting on top of the standard string;
 * out-of-range positions give no change or an empty result instead of an exception.
 */
#include "core/Core_String.h"

#include <cctype>
#include <cstdio>

namespace Core {

bool String::EndsWith(const String& other) const
{
    // Without this check the subtraction below would wrap; an empty suffix always matches.
    if (other.size() > size())
        return false;
    return compare(size() - other.size(), other.size(), other) == 0;
}

void String::Erase(int start, int count)
{
    if (empty() || count <= 0 || start < 0)
        return;
    if (static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > size())
        return;
    erase(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
}

String String::SubstringFrom(int start) const
{
    if (empty() || start < 0 || static_cast<std::size_t>(start) >= size())
        return String();
    return String(substr(static_cast<std::size_t>(start)));
}

std::u16string String::ToWide() const
{
    std::u16string wide;
    wide.reserve(size());
    // A byte of 0xE9 becomes 0xFFE9, while ASCII keeps its value.
    for (char c : *this)
        wide.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
    return wide;
}

void String::ToUpper()
{
    for (char& c : *this)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

String ToString(int value)
{
    // The longest 32-bit value, -2147483648, needs 12 bytes with its terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%i", value);
    return String(buffer);
}

String GetFileName(const String& path)
{
    // A path that ends in a backslash gives an empty name.
    std::size_t pos = path.rfind('\\');
    if (pos == String::npos)
        return path;
    return String(path.substr(pos + 1));
}

} // namespace Core
