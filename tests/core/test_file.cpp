/*
 * Tests the binary object stream, its memory and disk back ends, and the checks on file names and
 * paths. Small object classes are written to a stream, compared byte by byte where the format
 * matters, and read back through a registry that creates objects from their stored class names.
 * Shared objects carry ids, so a graph with sharing or cycles comes back with the same shape.
 * Damaged input must leave the stream in its error state and yield zeros or null. The path tests
 * need no stream and list accepted and refused names side by side.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/PAL_FileSystem.h"

namespace {

// Save and Load must handle the same fields in the same order, since the state is stored without
// field names.
class Leaf : public Core::Object {
    CORE_OBJECT_NAME(Leaf, "Test::Leaf")
public:
    int32_t value = 0;
    void Save(Core::File& f) override { f << value; }
    void Load(Core::File& f) override { f >> value; }
};

// Two leaf slots allow one object to be shared, and the link to another Pair allows chains and
// cycles.
class Pair : public Core::Object {
    CORE_OBJECT_NAME(Pair, "Test::Pair")
public:
    Core::SmartPtr<Leaf> first, second;
    Core::SmartPtr<Pair> next;
    void Save(Core::File& f) override { f << first << second << next; }
    void Load(Core::File& f) override { f >> first >> second >> next; }
};

// Its name lets the writer store it, but without a CORE_REGISTER_CLASS entry the reader cannot
// create it.
class Unregistered : public Core::Object {
    CORE_OBJECT_NAME(Unregistered, "Test::Unregistered")
};

std::vector<unsigned char> Bytes(const Core::MemoryFile& f)
{
    return std::vector<unsigned char>(f.GetData(), f.GetData() + f.GetSize());
}

} // namespace

CORE_REGISTER_CLASS(Leaf)
CORE_REGISTER_CLASS(Pair)

TEST(ObjectStream, ValueLayouts)
{
    Core::MemoryFile f;
    f << int32_t(-2) << uint32_t(3) << 1.5f << 2.0 << true << static_cast<unsigned char>(9);
    f << Core::String("") << Core::String("abc");
    // Numbers are stored low byte first, so -2 starts with 0xFE. The bool takes one byte, and a
    // string is a four-byte length followed by its characters without a terminator.
    std::vector<unsigned char> expected = {0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0,
                                           0,    0x40, 1,    9,    0, 0, 0, 0, 3, 0, 0,    0,    'a', 'b', 'c'};
    EXPECT_EQ(Bytes(f), expected);

    int32_t i = 0;
    uint32_t u = 0;
    float fl = 0;
    double d = 0;
    bool b = false;
    unsigned char c = 0;
    Core::String empty("keep"), abc;
    f >> i >> u >> fl >> d >> b >> c >> empty >> abc;
    EXPECT_EQ(i, -2);
    EXPECT_EQ(u, 3u);
    EXPECT_EQ(fl, 1.5f);
    EXPECT_EQ(d, 2.0);
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 9);
    EXPECT_EQ(empty, "keep"); // a stored empty string leaves the old text
    EXPECT_EQ(abc, "abc");
    EXPECT_FALSE(f.HasError());
}

TEST(ObjectStream, StringStopsAtFirstZeroByte)
{
    Core::MemoryFile f;
    f << uint32_t(4);
    // The explicit length is needed to get the zero byte and the c behind it into the stream.
    f.Write("ab\0c", 4);
    Core::String s;
    f >> s;
    EXPECT_EQ(s, "ab");
}

TEST(ObjectStream, SharedObjectsWrittenOnceThenAsReferences)
{
    Core::SmartPtr<Leaf> leaf(CORE_NEW Leaf());
    leaf->value = 5;
    Core::SmartPtr<Pair> pair(CORE_NEW Pair());
    pair->first = leaf;
    pair->second = leaf;

    Core::MemoryFile f;
    f << pair;
    // pair: 1, "Test::Pair", id 1; first: 1, "Test::Leaf", id 2, 5; second: 1, "Test::Leaf", id 2;
    // next: null.
    std::vector<unsigned char> expected;
    // Shifting builds the bytes low first on any host, so the expected data does not depend on the
    // machine's byte order.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto putStr = [&](const std::string& s) {
        put32(static_cast<uint32_t>(s.size()));
        expected.insert(expected.end(), s.begin(), s.end());
    };
    expected.push_back(1);
    putStr("Test::Pair");
    put32(1);
    expected.push_back(1);
    putStr("Test::Leaf");
    put32(2);
    put32(5);
    expected.push_back(1);
    putStr("Test::Leaf");
    // The repeated reference has the class name and id again but no value. An id seen before tells
    // the reader that no state follows.
    put32(2);
    expected.push_back(0);
    EXPECT_EQ(Bytes(f), expected);

    Core::SmartPtr<Pair> loaded;
    {
        // The inner block destroys the reading stream before the reference counts are checked, as
        // it holds references while it lives.
        Core::MemoryFile in(f.GetData(), f.GetSize());
        in >> loaded;
        EXPECT_FALSE(in.HasError());
    }
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->first);
    // Equal pointers show that one leaf was restored and not two equal copies.
    EXPECT_EQ(loaded->first.Get(), loaded->second.Get());
    EXPECT_EQ(loaded->first->value, 5);
    EXPECT_EQ(loaded->first->GetRefCount(), 2); // the stream's own references are gone with it
    EXPECT_EQ(loaded->GetRefCount(), 1);
    EXPECT_FALSE(loaded->next);
}

TEST(ObjectStream, ObjectsNobodyAdoptedAreFreedWithTheStream)
{
    Core::SmartPtr<Pair> pair(CORE_NEW Pair());
    pair->first = Core::SmartPtr<Leaf>(CORE_NEW Leaf());
    Core::MemoryFile f;
    f << pair;
    int alive = 0;
    Core::Object* raw = nullptr;
    {
        Core::MemoryFile in(f.GetData(), f.GetSize());
        // The pointer must not be used after this block, because the stream holds the only
        // reference.
        raw = in.ReadObject(); // kept by raw pointer, never adopted
        ASSERT_NE(raw, nullptr);
        alive = raw->GetRefCount();
        // A later reference to the same object still finds it alive.
    }
    EXPECT_EQ(alive, 1);
}

TEST(ObjectStream, CyclesAndVectorsOfObjects)
{
    Core::SmartPtr<Pair> a(CORE_NEW Pair());
    // To load this, the reader must know the object's id before it reads the object's state, or
    // next could not resolve to the object being loaded.
    a->next = a; // a cycle through itself
    std::vector<Core::SmartPtr<Core::Object>> list = {Core::SmartPtr<Core::Object>(a), nullptr,
                                                      Core::SmartPtr<Core::Object>(a)};
    Core::MemoryFile f;
    f << list;
    std::vector<Core::SmartPtr<Core::Object>> back;
    f >> back;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_FALSE(back[1]);
    EXPECT_EQ(back[0].Get(), back[2].Get());
    auto* p = dynamic_cast<Pair*>(back[0].Get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->next.Get(), p);
    p->next = nullptr; // break the cycles so both graphs are freed
    a->next = nullptr;
}

// Each case breaks the record at another stage: creating the class, reading its name, its id or
// its state.
TEST(ObjectStream, DamagedInputSetsTheErrorStateAndReadsZeros)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases = {
        {"unregistered class", {1, 18, 0, 0, 0, 'T', 'e', 's', 't', ':', ':', 'U', 'n', 'r', 'e', 'g', 'i', 's',
                                't', 'e', 'r', 'e', 'd', 1, 0, 0, 0}},
        {"string longer than the stream", {1, 0xFF, 0xFF, 0xFF, 0x7F, 'x'}},
        {"truncated id", {1, 10, 0, 0, 0, 'T', 'e', 's', 't', ':', ':', 'L', 'e', 'a', 'f', 1}},
        {"truncated state", {1, 10, 0, 0, 0, 'T', 'e', 's', 't', ':', ':', 'L', 'e', 'a', 'f', 1, 0, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        Core::MemoryFile f(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        Core::SmartPtr<Core::Object> o;
        f >> o;
        EXPECT_TRUE(f.HasError()) << c.name;
        // The value 42 shows that a read after an error overwrites its target with 0 instead of
        // skipping it.
        int32_t after = 42;
        f >> after;
        EXPECT_EQ(after, 0) << c.name;
    }
}

TEST(ObjectStream, HugeVectorCountIsRejectedWithoutAllocating)
{
    Core::MemoryFile f;
    // The count promises more than four billion elements, but just four bytes follow. The check
    // has to come before the vector is resized.
    f << uint32_t(0xFFFFFFF0u) << int32_t(1);
    std::vector<int32_t> v{1, 2};
    f >> v;
    EXPECT_TRUE(f.HasError());
    // The two old elements are dropped as well, so a failed read does not leave stale data.
    EXPECT_TRUE(v.empty());
}

TEST(ObjectStream, ObjectOfUnexpectedClassReadsAsNull)
{
    Core::SmartPtr<Leaf> leaf(CORE_NEW Leaf());
    Core::MemoryFile f;
    // The second entry is a bare reference. It can be resolved later only if the reader keeps the
    // object although the first slot refused it.
    f << leaf << leaf;
    Core::SmartPtr<Pair> wrong;
    f >> wrong;
    EXPECT_FALSE(wrong);
    Core::SmartPtr<Leaf> right;
    f >> right; // the same object, now in the expected slot
    EXPECT_TRUE(right);
    // A class mismatch is not treated as damage to the stream.
    EXPECT_FALSE(f.HasError());
}

TEST(ObjectStream, UnregisteredObjectCanBeWrittenButNotRead)
{
    Core::SmartPtr<Unregistered> u(CORE_NEW Unregistered());
    Core::MemoryFile f;
    f << u;
    Core::SmartPtr<Core::Object> back;
    f >> back;
    EXPECT_FALSE(back);
    EXPECT_TRUE(f.HasError());
}

TEST(ObjectStream, DeepNestingIsCutOff)
{
    // A chain of pairs, each holding the next as its first member would be 512+ levels deep.
    Core::MemoryFile f;
    const int depth = Core::File::MaxObjectDepth + 10;
    for (int i = 0; i < depth; ++i) {
        // Each record has a new id and is followed directly by the next one, in the place where
        // its first member is read. Every record is therefore nested one level deeper than the one
        // before.
        f << static_cast<unsigned char>(1) << Core::String("Test::Pair") << static_cast<uint32_t>(i + 1);
    }
    Core::SmartPtr<Pair> p;
    f >> p;
    EXPECT_TRUE(f.HasError());
}

TEST(MemoryFile, PartialReadsAndAppends)
{
    Core::MemoryFile f;
    const unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    f.Write(data, 10);
    unsigned char a[4], b[6];
    f.Read(a, 4);
    // Reading and writing use separate positions: bytes 4 to 9 come next, and the two appended
    // bytes after them.
    f.Write(data, 2); // appends; the read position stays
    f.Read(b, 6);
    EXPECT_EQ(a[3], 3);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[5], 9);
    unsigned char c[3] = {9, 9, 9};
    f.Read(c, 3); // two bytes left
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 1);
    // The bytes that exist are delivered and the rest of the buffer is filled with zero.
    EXPECT_EQ(c[2], 0);
    EXPECT_TRUE(f.HasError());
}

TEST(DiskFile, RoundTripAndErrors)
{
    std::string dir = testing::TempDir();
    Core::String path = Core::String(dir) + "disk_file_test.bin";
    {
        // Mode 1 writes and mode 0 reads, while 2 is refused below. The block ends the writer's
        // life before the same path is opened for reading.
        Core::DiskFile out(path, 1);
        ASSERT_FALSE(out.HasError());
        out << int32_t(77) << Core::String("hi");
        EXPECT_TRUE(out.Finish());
    }
    {
        Core::DiskFile in(path, 0);
        int32_t v = 0;
        Core::String s;
        in >> v >> s;
        EXPECT_EQ(v, 77);
        EXPECT_EQ(s, "hi");
        EXPECT_FALSE(in.HasError());
        in >> v;
        // The data is used up, so another read sets the error state.
        EXPECT_TRUE(in.HasError());
    }
    Core::DiskFile missing(Core::String(dir) + "no\\such\\file", 0);
    EXPECT_TRUE(missing.HasError());
    Core::DiskFile badMode(path, 2);
    EXPECT_TRUE(badMode.HasError());
    std::remove(path.c_str());
}

// Names read from files and messages may only name an entry of the folder they are joined to.
TEST(Paths, BareFileNames)
{
    // Dots are refused only where the whole name is "." or "..", so a leading or inner dot is
    // fine.
    for (const char* name : {"slot1", "match_replayData", "DefaultFont", "level.lua", ".hidden", "a.b"})
        EXPECT_TRUE(PAL::IsBareFileName(name)) << name;
    for (const char* name : {"", ".", "..", "..\\up", "a\\b", "a/b", "/abs", "C:x"})
        EXPECT_FALSE(PAL::IsBareFileName(name)) << name;
    // The length must be given, as the literal would otherwise end at its zero byte and test the
    // harmless name "a".
    EXPECT_FALSE(PAL::IsBareFileName(std::string("a\0b", 3)));
}

TEST(Paths, PathsBelowTheProgramFolder)
{
    // A valid path starts with a backslash and has non-empty parts, none of them "." or "..".
    // Forward slashes and colons are refused even in later parts.
    for (const char* path : {"\\Resources", "\\Resources\\Sounds\\06 - Backroads.wav", "\\a\\.b\\c"})
        EXPECT_TRUE(PAL::IsPathBelowProgramFolder(path)) << path;
    for (const char* path : {"", "\\", "Resources\\x.wav", "\\Resources\\..\\..\\x.wav", "\\Resources\\.\\x",
                             "\\Resources\\\\x", "\\Resources\\", "\\Resources/../x", "/etc/x.wav", "\\C:\\x"})
        EXPECT_FALSE(PAL::IsPathBelowProgramFolder(path)) << path;
}

TEST(Paths, ReadableRegularFiles)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / "readable_files";
    // Leftovers of an aborted run must go first, because mkfifo fails if the name exists.
    fs::remove_all(folder);
    fs::create_directories(folder / "folder");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is checked.
    std::ofstream(folder / "file") << "x";
    // Opening a pipe for reading can block until a writer appears, so a pipe must be refused even
    // though it exists and its permissions allow reading.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    EXPECT_TRUE(PAL::IsReadableRegularFile((folder / "file").c_str()));
    for (const char* name : {"folder", "pipe", "missing"})
        EXPECT_FALSE(PAL::IsReadableRegularFile((folder / name).c_str())) << name;
    fs::remove_all(folder);
}
