#pragma once
// Binary object streams: little-endian values, length-prefixed strings and vectors, and
// object references that carry a graph of shared objects.
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"

namespace Core {

class File {
public:
    File();
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    virtual void Write(const void* data, uint32_t count) = 0;
    // Reads count bytes; when they are not there the stream goes into its error state and the
    // missing bytes read as zeros.
    virtual void Read(void* data, uint32_t count) = 0;
    virtual void WriteObject(Object* object);
    // Null for a null reference, an unregistered class or a stream in its error state. Reads what
    // WriteReference writes too: an object named before its record is made at once and reads its
    // record where the stream holds it.
    // The stream holds a reference to every object it creates until it is destroyed: a caller
    // that keeps a read object must adopt it (a SmartPtr, or AddRef for a raw owner); objects
    // nobody adopted, such as the pieces of a damaged save, are freed with the stream.
    virtual Object* ReadObject();
    // Names an object without writing its record here: the record follows where the stream next
    // writes the object, or else once the outermost object being written is written whole. So an
    // object another names (a list of those it keeps) is written once, at no nesting depth of its
    // own. A null object is written as WriteObject writes it.
    void WriteReference(Object* object);

    // Whether the object is the one this stream has just made and is reading now: its Load runs
    // on a new object, not on one a caller already had and hands a stored record to.
    bool IsReadingNew(const Object* object) const { return object && object == m_readingNew; }

    // Error state: set by reads past the end, lengths larger than what remains, unregistered
    // class names and nesting beyond MaxObjectDepth. Reads then yield zeros and null.
    virtual bool HasError() const { return m_error; }
    void SetError() { m_error = true; }
    // Bytes left to read, or UnknownRemaining when the stream cannot tell.
    virtual uint64_t GetRemaining() const { return UnknownRemaining; }
    // Reads a u32 count of elements of that many bytes and checks them against the bytes that
    // remain; a count the stream cannot hold sets the error state and reads as 0.
    uint32_t ReadLength(uint32_t elementSize = 1);

    // Reads an object reference expecting class T; an object of another class reads as null.
    template <class T>
    T* ReadObjectAs();

    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
    File& operator<<(const T& value)
    {
        static_assert(sizeof(T) <= 4 || std::is_floating_point_v<T>, "stored integers are at most 32 bits");
        Write(&value, sizeof(T));
        return *this;
    }
    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
    File& operator>>(T& value)
    {
        static_assert(sizeof(T) <= 4 || std::is_floating_point_v<T>, "stored integers are at most 32 bits");
        if constexpr (std::is_same_v<T, bool>) {
            unsigned char b = 0;
            Read(&b, 1);
            value = b != 0;
        } else {
            Read(&value, sizeof(T));
        }
        return *this;
    }

    static constexpr uint64_t UnknownRemaining = ~0ull;
    static constexpr int MaxObjectDepth = 512;

private:
    // Reads the record of an object named before.
    void ReadRecord(Object* object);
    void ReadRecordsNamedBefore();
    void WriteRecord(Object* object);

    std::unordered_map<const Object*, uint32_t> m_written;
    // Named before their records, in that order (written: those still owed; read: those unread).
    std::vector<Object*> m_named;
    std::size_t m_nextNamed = 0;
    std::unordered_map<const Object*, bool> m_owed;
    std::unordered_map<uint32_t, Object*> m_read;
    std::vector<SmartPtr<Object>> m_created; // keeps read objects alive while later references name them
    uint32_t m_lastId = 0;
    int m_depth = 0;
    const Object* m_readingNew = nullptr;
    bool m_error = false;
};

File& operator<<(File& file, const String& s);
File& operator>>(File& file, String& s);
File& operator<<(File& file, const std::string& s);
File& operator>>(File& file, std::string& s);
File& operator<<(File& file, const char* s);

// Object references.
inline File& operator<<(File& file, Object* object)
{
    file.WriteObject(object);
    return file;
}
template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
File& operator<<(File& file, T* object)
{
    file.WriteObject(object);
    return file;
}
template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
File& operator>>(File& file, T*& object)
{
    object = file.ReadObjectAs<T>();
    return file;
}
template <class T>
File& operator<<(File& file, const SmartPtr<T>& object)
{
    file.WriteObject(object.Get());
    return file;
}
template <class T>
File& operator>>(File& file, SmartPtr<T>& object)
{
    object = file.ReadObjectAs<T>();
    return file;
}

// A member an object always owns: its state inline, with no header.
template <class T>
struct InlineRef {
    const SmartPtr<T>& ptr;
};
template <class T>
InlineRef<T> Inline(const SmartPtr<T>& ptr)
{
    return InlineRef<T>{ptr};
}
template <class T>
File& operator<<(File& file, InlineRef<T> ref)
{
    if (ref.ptr)
        ref.ptr->Save(file);
    return file;
}
template <class T>
File& operator>>(File& file, InlineRef<T> ref)
{
    if (ref.ptr)
        ref.ptr->Load(file);
    return file;
}

// Vectors: a u32 count, then the elements in their own layout.
template <class T, class A>
File& operator<<(File& file, const std::vector<T, A>& v)
{
    file << static_cast<uint32_t>(v.size());
    for (const auto& e : v)
        file << e;
    return file;
}
template <class T, class A>
File& operator>>(File& file, std::vector<T, A>& v)
{
    uint32_t n = file.ReadLength();
    v.clear();
    v.resize(n);
    for (auto& e : v) {
        if constexpr (std::is_same_v<T, bool>) {
            bool b = false;
            file >> b;
            e = b;
        } else {
            file >> e;
        }
    }
    return file;
}

template <class T>
T* File::ReadObjectAs()
{
    Object* object = ReadObject();
    if (!object)
        return nullptr;
    if constexpr (std::is_same_v<T, Object>) {
        return object;
    } else {
        return dynamic_cast<T*>(object);
    }
}

// A file on disk. Mode 0 reads, mode 1 writes (created or truncated); other modes stay closed.
// Paths are the program's backslash paths.
class DiskFile : public File {
public:
    DiskFile();
    DiskFile(const String& path, int mode);
    ~DiskFile() override;

    bool Open(const String& path, int mode);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    void Write(const void* data, uint32_t count) override;
    void Read(void* data, uint32_t count) override;
    bool HasError() const override;
    uint64_t GetRemaining() const override;
    // Flushes the file to the disk (not only to the system's cache) and closes it; false when
    // anything failed to reach the disk.
    bool Finish();

private:
    std::FILE* m_file = nullptr;
    int m_mode = -1;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    bool m_streamFailed = false;
};

// A stream over a growable byte buffer. Writes append; reads advance their own position.
class MemoryFile : public File {
public:
    MemoryFile() = default;
    MemoryFile(const void* data, uint32_t length);

    void Write(const void* data, uint32_t count) override;
    void Read(void* data, uint32_t count) override;
    uint64_t GetRemaining() const override;

    uint32_t GetSize() const { return static_cast<uint32_t>(m_bytes.size()); }
    const unsigned char* GetData() const { return m_bytes.data(); }
    unsigned char* GetData() { return m_bytes.data(); }
    int32_t GetReadPosition() const { return m_readPosition; }
    void SetReadPosition(int32_t position);

private:
    int32_t m_readPosition = 0;
    std::vector<unsigned char> m_bytes;
};

} // namespace Core
