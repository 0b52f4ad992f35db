// Loads paths, curves and emitters from arbitrary bytes and queries what was loaded. Their
// stored forms come from save files.
#include <cstddef>
#include <cstdint>

#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "particles/Plaxen_CompositeBezierCurve.h"
#include "particles/Plaxen_ParticleEmitter.h"
#include "particles/Plaxen_PolylinePath.h"

namespace {

const char* const EmitterClasses[] = {"Plaxen::ParticleEmitter", "Plaxen::PointEmitter",     "Plaxen::LineEmitter",
                                      "Plaxen::CircleEmitter",   "Plaxen::DiskEmitter",      "Plaxen::RectangleEmitter",
                                      "Plaxen::FilledRectangleEmitter"};

const float Parameters[] = {-1.0f, 0.0f, 0.125f, 0.5f, 0.999f, 1.0f, 2.0f};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks what the rest is read as.
    Core::MemoryFile file(data + 1, static_cast<uint32_t>(size - 1));
    Math::Point2D position;
    Math::Vector2D direction;
    const unsigned kind = data[0] % 9;
    if (kind == 0) {
        Plaxen::PolylinePath path;
        path.Load(file);
        for (float t : Parameters)
            path.GetPositionAndDirection(t, position, direction);
    } else if (kind == 1) {
        Plaxen::CompositeBezierCurve curve;
        curve.Load(file);
        for (float s : Parameters) {
            curve.GetPositionAndDirection(s, position, direction);
            curve.GetSegmentIndex(s);
        }
    } else {
        // No script engine runs here: an emitter that asks for its script gets none.
        Core::SmartPtr<Core::Object> object(Core::ClassFactory::CreateObject(EmitterClasses[kind - 2]));
        auto* emitter = static_cast<Plaxen::ParticleEmitter*>(object.Get());
        emitter->Load(file);
        emitter->GetPositionAndDirection(0.0f, position, direction);
        emitter->Update(0.01f);
        Core::MemoryFile out;
        emitter->Save(out);
    }
    return 0;
}
