#pragma once
// The engine's string: a standard string over the pooled allocator, plus a few helpers.
#include <functional>
#include <string>
#include <string_view>

#include "core/Core_Memory.h"

namespace Core {

using StringBase = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;

class String : public StringBase {
public:
    using StringBase::StringBase;
    String() = default;
    String(const StringBase& s) : StringBase(s) {}
    String(StringBase&& s) noexcept : StringBase(std::move(s)) {}
    String(const std::string& s) : StringBase(s.data(), s.size()) {}
    String(std::string_view s) : StringBase(s.data(), s.size()) {}

    std::string ToStd() const { return std::string(data(), size()); }
    std::string_view View() const { return std::string_view(data(), size()); }

    bool EndsWith(const String& other) const;
    // Removes count characters at start, only when the whole range lies inside the string.
    void Erase(int start, int count);
    String SubstringFrom(int start) const;
    // One 16-bit unit per byte, each byte sign-extended.
    std::u16string ToWide() const;
    void ToUpper();
};

String ToString(int value);

inline String operator+(const String& a, const String& b)
{
    String r;
    r.reserve(a.size() + b.size());
    r.append(a);
    r.append(b);
    return r;
}
inline String operator+(const String& a, const char* b) { return a + String(b); }
inline String operator+(const char* a, const String& b) { return String(a) + b; }
inline String operator+(const String& a, char b)
{
    String r(a);
    r.push_back(b);
    return r;
}

// The part of a backslash path after its last backslash.
String GetFileName(const String& path);

} // namespace Core

template <>
struct std::hash<Core::String> {
    std::size_t operator()(const Core::String& s) const noexcept
    {
        return std::hash<std::string_view>()(s.View());
    }
};
