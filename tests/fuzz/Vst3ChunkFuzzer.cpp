// libFuzzer target: arbitrary bytes as the component state a VST3 host hands over, through the
// VST3 layer's setState as the plug-in compiles it (the patched framework wrapper, linked into
// this executable with the plug-in's code, both with sanitizers and coverage). The wrapper's
// component and controller are made and connected from its factory, as a host does.

#include "support/TestEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <cstring>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using namespace Steinberg;

Vst::IComponent* component = nullptr;
Vst::IEditController* controller = nullptr;

IPtr<MemoryStream> streamOf (const void* data, size_t size)
{
    IPtr<MemoryStream> stream (new MemoryStream(), false);
    stream->write (const_cast<void*> (data), (int32) size, nullptr);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

// As a host restores a project: the component's state, then the controller learns it.
void restore (IBStream& stream)
{
    component->setState (&stream);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (&stream);
}

// The host's view of every parameter, each of which must be a normalised value.
bool readParameters (std::vector<double>& values)
{
    values.clear();

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) != kResultOk)
            return false;

        const auto value = controller->getParamNormalized (info.id);

        if (! (value >= 0.0 && value <= 1.0))
            return false;

        values.push_back (value);
    }

    return ! values.empty();
}

template <typename Interface>
Interface* create (IPluginFactory& factory, const char* category)
{
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};
        void* made = nullptr;

        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0
            && factory.createInstance (info.cid, Interface::iid, &made) == kResultOk)
            return static_cast<Interface*> (made);
    }

    return nullptr;
}

void connect (FUnknown* from, FUnknown* to)
{
    FUnknownPtr<Vst::IConnectionPoint> fromPoint (from), toPoint (to);

    if (fromPoint != nullptr && toPoint != nullptr)
        fromPoint->connect (toPoint);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    trovanello::test::pointHomeAtTemporaryFolder();

    // Kept for the life of the process and never released: libFuzzer leaves through exit().
    auto* factory = GetPluginFactory();
    component = create<Vst::IComponent> (*factory, kVstAudioEffectClass);
    controller = create<Vst::IEditController> (*factory, kVstComponentControllerClass);

    if (component == nullptr || controller == nullptr)
        __builtin_trap();

    component->initialize (nullptr);
    controller->initialize (nullptr);
    connect (controller, component);
    connect (component, controller);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    restore (*streamOf (data, size));

    std::vector<double> before, after;

    if (! readParameters (before))
        __builtin_trap();

    // What the layer writes now reads back to the same parameters.
    IPtr<MemoryStream> written (new MemoryStream(), false);

    if (component->getState (written) != kResultOk)
        __builtin_trap();

    written->seek (0, IBStream::kIBSeekSet, nullptr);
    restore (*written);

    if (! readParameters (after) || after != before)
        __builtin_trap();

    return 0;
}
