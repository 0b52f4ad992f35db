/*
 * Streams object graphs in binary form over a disk file or a memory buffer. A reference is a tag
 * byte, 0 for null, and otherwise 1 or 2 with a class name and an id; a record follows tag 1 when
 * that object has had none yet. Writer and reader keep matching id tables and queues of owed
 * records, so both must make their calls in the same order. A read that falls short yields zeros
 * and sets an error, which callers test with HasError.
 */
#include "core/Core_File.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/PAL_FileSystem.h"

namespace Core {

File::File() = default;

File::~File() = default;

uint32_t File::ReadLength(uint32_t elementSize)
{
    uint32_t n = 0;
    *this >> n;
    // Multiplied in 64 bits: a count of 0x40000000 with 4-byte elements gives 4 GiB, where 32 bits
    // would wrap to 0 and pass.
    if (static_cast<uint64_t>(n) * elementSize > GetRemaining()) {
        SetError();
        return 0;
    }
    return n;
}

void File::WriteObject(Object* object)
{
    if (!object) {
        *this << static_cast<unsigned char>(0);
        return;
    }
    *this << static_cast<unsigned char>(1) << object->GetClassName();
    // Objects are known by address, so each must stay alive and in place as long as the stream is
    // in use.
    auto it = m_written.find(object);
    if (it != m_written.end()) {
        *this << it->second;
        // Named before: its record is written here.
        if (m_owed.erase(object))
            WriteRecord(object);
        return;
    }
    uint32_t id = ++m_lastId;
    // Registered before Save runs, so a cycle leading back here writes just the id instead of
    // recursing without end.
    m_written.emplace(object, id);
    *this << id;
    WriteRecord(object);
}

// Puts an object not seen before on the owed list under a fresh id. If two objects are named and
// the first one's record writes the second in full, the second leaves m_owed there and the closing
// loop in WriteRecord passes over it.
void File::WriteReference(Object* object)
{
    if (!object || m_written.contains(object)) {
        WriteObject(object);
        return;
    }
    uint32_t id = ++m_lastId;
    m_written.emplace(object, id);
    *this << static_cast<unsigned char>(2) << object->GetClassName() << id;
    m_owed.emplace(object, true);
    m_named.push_back(object);
}

void File::WriteRecord(Object* object)
{
    ++m_depth;
    object->Save(*this);
    --m_depth;
    // Back at 0 just for the outermost object; nested calls leave the queue to it.
    if (m_depth != 0)
        return;
    // The outermost object is written whole: the records still owed follow, in the order their
    // objects were named (each may name more).
    for (; m_nextNamed < m_named.size(); ++m_nextNamed) {
        // An index, unlike an iterator, survives growth of m_named during Save. The raised depth
        // stops nested WriteRecord calls from starting this loop again.
        Object* named = m_named[m_nextNamed];
        if (m_owed.erase(named)) {
            ++m_depth;
            named->Save(*this);
            --m_depth;
        }
    }
}

Object* File::ReadObject()
{
    unsigned char present = 0;
    *this >> present;
    if (!present || HasError())
        return nullptr;
    String name;
    *this >> name;
    uint32_t id = 0;
    *this >> id;
    if (HasError())
        return nullptr;
    if (present > 2) {
        SetError();
        return nullptr;
    }
    // A known id yields the object already made, so shared references and cycles come out as one
    // object.
    auto it = m_read.find(id);
    if (it != m_read.end()) {
        Object* object = it->second;
        if (present == 2 || !m_owed.contains(object))
            return object;
        // Named before: its record is here, under the class it was named by.
        if (name != object->GetClassName()) {
            // A record stored under another class would be read in the wrong layout.
            SetError();
            return nullptr;
        }
        ReadRecord(object);
        return HasError() ? nullptr : object;
    }
    if (m_depth >= MaxObjectDepth) {
        SetError();
        return nullptr;
    }
    Object* object = ClassFactory::CreateObject(name.c_str());
    m_read.emplace(id, object);
    if (object)
        m_created.emplace_back(object);
    if (!object) {
        // Its state cannot be skipped: nothing after it can be trusted.
        SetError();
        return nullptr;
    }
    if (present == 2) {
        m_owed.emplace(object, true);
        m_named.push_back(object);
        return object;
    }
    ReadRecord(object);
    return object;
}

// Mirrors WriteRecord. The object leaves m_owed before Load, so a reference back to it from within
// its own record is not taken for a second record.
void File::ReadRecord(Object* object)
{
    m_owed.erase(object);
    ++m_depth;
    // Load may read further new objects; the outer value is put back so that IsReadingNew holds
    // for the rest of the outer Load.
    const Object* outer = m_readingNew;
    m_readingNew = object;
    object->Load(*this);
    m_readingNew = outer;
    --m_depth;
    if (m_depth == 0)
        ReadRecordsNamedBefore();
}

void File::ReadRecordsNamedBefore()
{
    // Runs in naming order, as WriteRecord does. On an error it stops, since the start of the next
    // record is then unknown.
    for (; m_nextNamed < m_named.size() && !HasError(); ++m_nextNamed) {
        Object* named = m_named[m_nextNamed];
        if (m_owed.erase(named)) {
            ++m_depth;
            const Object* outer = m_readingNew;
            m_readingNew = named;
            named->Load(*this);
            m_readingNew = outer;
            --m_depth;
        }
    }
}

File& operator<<(File& file, const String& s)
{
    file << static_cast<uint32_t>(s.size());
    if (!s.empty())
        file.Write(s.data(), static_cast<uint32_t>(s.size()));
    return file;
}

File& operator<<(File& file, const std::string& s)
{
    file << static_cast<uint32_t>(s.size());
    if (!s.empty())
        file.Write(s.data(), static_cast<uint32_t>(s.size()));
    return file;
}

File& operator<<(File& file, const char* s)
{
    uint32_t n = s ? static_cast<uint32_t>(std::strlen(s)) : 0;
    file << n;
    if (n)
        file.Write(s, n);
    return file;
}

namespace {
template <class S>
void ReadString(File& file, S& s)
{
    uint32_t n = file.ReadLength();
    if (n == 0)
        return; // a stored empty string leaves the target as it was
    S bytes;
    bytes.resize(n);
    file.Read(bytes.data(), n);
    // Cut at the first NUL: the five bytes a, b, NUL, c, d become "ab".
    std::size_t end = bytes.find('\0');
    if (end != S::npos)
        bytes.resize(end);
    s = std::move(bytes);
}
} // namespace

File& operator>>(File& file, String& s)
{
    ReadString(file, s);
    return file;
}

File& operator>>(File& file, std::string& s)
{
    ReadString(file, s);
    return file;
}

// ---------------------------------------------------------------------------------------------

DiskFile::DiskFile() = default;

DiskFile::DiskFile(const String& path, int mode) { Open(path, mode); }

DiskFile::~DiskFile() { Close(); }

bool DiskFile::Open(const String& path, int mode)
{
    Close();
    m_streamFailed = false;
    m_mode = mode;
    m_size = 0;
    m_position = 0;
    if (mode != 0 && mode != 1)
        return false;
    std::string native = PAL::ToNativePath(path);
    m_file = std::fopen(native.c_str(), mode == 0 ? "rb" : "wb");
    if (!m_file) {
        m_streamFailed = true;
        return false;
    }
    // The size lets ReadLength judge counts. If it cannot be measured it stays 0, and a nonzero
    // string length is then rejected.
    if (mode == 0 && std::fseek(m_file, 0, SEEK_END) == 0) {
        long size = std::ftell(m_file);
        m_size = size > 0 ? static_cast<uint64_t>(size) : 0;
        std::fseek(m_file, 0, SEEK_SET);
    }
    return true;
}

void DiskFile::Close()
{
    if (m_file) {
        if (std::fclose(m_file) != 0)
            m_streamFailed = true;
        m_file = nullptr;
    }
}

bool DiskFile::Finish()
{
    if (!m_file)
        return false;
    // fflush must come first: fsync sees just what has left the stdio buffer.
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        m_streamFailed = true;
    // Out of the system's cache too: a crash or power loss after this keeps the bytes. Files
    // that cannot be synchronised (EINVAL: pipes, devices) have nothing to keep.
    else if (fsync(fileno(m_file)) != 0 && errno != EINVAL)
        m_streamFailed = true;
    Close();
    // m_file is null by now, so DiskFile::HasError would report true even on success; the flags
    // are tested directly.
    return !m_streamFailed && !File::HasError();
}

void DiskFile::Write(const void* data, uint32_t count)
{
    if (!m_file || m_mode != 1 || m_streamFailed) {
        m_streamFailed = true;
        return;
    }
    if (count && std::fwrite(data, 1, count, m_file) != count)
        m_streamFailed = true;
}

void DiskFile::Read(void* data, uint32_t count)
{
    if (!count)
        return;
    std::size_t got = 0;
    if (m_file && m_mode == 0 && !m_streamFailed && !File::HasError())
        got = std::fread(data, 1, count, m_file);
    m_position += got;
    // With 3 bytes left and 4 requested, 3 are kept and the last becomes 0, so the caller does not
    // see uninitialised data.
    if (got < count) {
        std::memset(static_cast<unsigned char*>(data) + got, 0, count - got);
        m_streamFailed = true;
        SetError();
    }
}

bool DiskFile::HasError() const { return !m_file || m_streamFailed || File::HasError(); }

uint64_t DiskFile::GetRemaining() const
{
    if (m_mode != 0)
        return UnknownRemaining;
    // The file may have grown since Open; the comparison keeps the unsigned subtraction from
    // wrapping.
    return m_position < m_size ? m_size - m_position : 0;
}

// ---------------------------------------------------------------------------------------------

MemoryFile::MemoryFile(const void* data, uint32_t length)
{
    if (data && length) {
        auto* bytes = static_cast<const unsigned char*>(data);
        m_bytes.assign(bytes, bytes + length);
    }
}

void MemoryFile::Write(const void* data, uint32_t count)
{
    if (!count)
        return;
    auto* bytes = static_cast<const unsigned char*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

void MemoryFile::Read(void* data, uint32_t count)
{
    if (!count)
        return;
    uint64_t remaining = GetRemaining();
    // After an error nothing is taken: the position stands still and the whole target is zeroed
    // below.
    uint32_t take = File::HasError() ? 0 : static_cast<uint32_t>(remaining < count ? remaining : count);
    if (take)
        std::memcpy(data, m_bytes.data() + m_readPosition, take);
    m_readPosition += static_cast<int32_t>(take);
    if (take < count) {
        std::memset(static_cast<unsigned char*>(data) + take, 0, count - take);
        SetError();
    }
}

uint64_t MemoryFile::GetRemaining() const
{
    auto size = static_cast<uint64_t>(m_bytes.size());
    auto pos = static_cast<uint64_t>(m_readPosition < 0 ? 0 : m_readPosition);
    return pos < size ? size - pos : 0;
}

void MemoryFile::SetReadPosition(int32_t position)
{
    if (position < 0)
        position = 0;
    // The end is a legal position that leaves nothing to read: with 10 bytes, 12 becomes 10 and -3
    // becomes 0.
    if (static_cast<uint64_t>(position) > m_bytes.size())
        position = static_cast<int32_t>(m_bytes.size());
    m_readPosition = position;
}

} // namespace Core
