#pragma once
// A private program folder holding the repository's particle textures, one GL context for the
// whole test program (textures need one), and a script engine whose value-table constructors
// are defined as the game's scripts define them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "render/Renderer_IRenderer.h"
#include "render/TestImages.h"

struct lua_State;

namespace ParticleTest {

// Resources\ParticleSystems (the repository's textures), Resources\Scripts and Resources\Paths,
// made the program's own folder for the fixture's life.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // Native path of a file below the folder.
    std::string operator/(const std::string& name) const { return m_folder / name; }
    void WriteScript(const std::string& name, const std::string& text) const;
    // The program path (backslashes below the folder) of a particle texture.
    static std::string TexturePath(const std::string& name = "Particle_Texture.png");

private:
    TestImages::TempFolder m_folder;
};

// The renderer of the test program, made on first use and kept until the program ends.
Renderer::IRenderer* SharedRenderer();

// A GL context and a program folder for every test.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(SharedRenderer(), nullptr); }
    ProgramFolder folder;
};

// Adds the running script engine, with CreatePoint, CreateVector and CreateColor defined.
class ScriptFixture : public Fixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs a chunk in the main state; fails the test with Lua's message when it does not run.
    void Run(const std::string& chunk);
    lua_State* L = nullptr;
};

// Everything a stream holds, for byte-for-byte comparisons.
std::vector<unsigned char> Bytes(const Core::MemoryFile& file);

// Saves an object as its class's own data and loads it into a new object of the class.
template <class T>
Core::SmartPtr<T> RoundTrip(T& source, std::vector<unsigned char>* saved = nullptr)
{
    Core::MemoryFile out;
    source.Save(out);
    if (saved)
        *saved = Bytes(out);
    Core::MemoryFile in(out.GetData(), out.GetSize());
    Core::SmartPtr<T> copy(static_cast<T*>(Core::ClassFactory::CreateObject(source.GetClassName())));
    copy->Load(in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.GetRemaining(), 0u);
    return copy;
}

} // namespace ParticleTest
