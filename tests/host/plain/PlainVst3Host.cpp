/*
 * Loads a VST3 bundle's shared library by hand, enters its module and picks the factory's first
 * audio effect class, then builds Instance objects from that factory through the SDK interfaces
 * alone. An Instance creates and initializes the component and the controller with one static host
 * application, connects them both ways, sets up processing, restores the given state to both,
 * collects parameter IDs and activates. Both release paths call stop(), which acts only once
 * because it clears the connection points, so whichever half goes first does the stopping and
 * disconnecting. process() wraps the caller's buffers and a fixed-capacity change list on the
 * stack for each block.
 */
#include "PlainVst3Host.h"

#include <array>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/common/memorystream.h"

namespace plain_host
{
namespace
{
void check (bool succeeded, const char* step)
{
    if (! succeeded)
        throw std::runtime_error (std::string ("plain host: ") + step);
}

// Only kResultOk passes: kResultFalse or any error code throws, naming the step.
void check (tresult result, const char* step)
{
    check (result == kResultOk, step);
}

class HostApplication final : public Unowned<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // The copy includes the literal's terminating zero: 15 characters plus one, 32 bytes, well
        // inside String128.
        const char16_t text[] = u"Plain VST3 host";
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

// One object serves every instance; Unowned makes addRef and release no-ops, so static storage is
// its whole lifetime.
HostApplication hostApplication;

/** One change: a single point at the block's first sample. */
class ParameterQueue final : public Unowned<Vst::IParamValueQueue>
{
public:
    ParameterChange change;

    Vst::ParamID PLUGIN_API getParameterId() override { return change.id; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        // Exactly one point exists, so any index but 0 is rejected.
        if (index != 0)
            return kInvalidArgument;

        sampleOffset = 0;
        value = change.value;
        return kResultOk;
    }

    // The queues are read-only: the plug-in cannot add points back to the host.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

class ParameterChanges final : public Unowned<Vst::IParameterChanges>
{
public:
    static constexpr auto capacity = (size_t) maxChangesPerBlock;

    // Changes past capacity are dropped: given 70, the first 64 reach the plug-in and the last 6
    // are ignored.
    explicit ParameterChanges (const std::vector<ParameterChange>& changes)
        : count (std::min (changes.size(), capacity))
    {
        for (size_t i = 0; i < count; ++i)
            queues[i].change = changes[i];
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) count; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // Indices outside 0 to count - 1, negative ones included, yield null rather than reading a
        // queue that holds no change.
        return index >= 0 && (size_t) index < count ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    std::array<ParameterQueue, capacity> queues;
    size_t count;
};

template <typename Interface>
IPtr<Interface> queryFrom (FUnknown& object, const char* step)
{
    Interface* result = nullptr;
    check (object.queryInterface (Interface::iid, reinterpret_cast<void**> (&result)), step);
    // owned() adopts the reference that queryInterface already added, so the IPtr holds exactly
    // one.
    return owned (result);
}

template <typename Interface>
IPtr<Interface> createFrom (IPluginFactory& factory, const TUID classId, const char* step)
{
    Interface* result = nullptr;
    check (factory.createInstance (classId, Interface::iid, reinterpret_cast<void**> (&result)), step);
    return owned (result);
}

void restore (const std::vector<char>& state, Vst::IComponent& component, Vst::IEditController& controller)
{
    // MemoryStream needs a writable buffer, hence the copy; two streams let the controller read
    // from the start after the component has consumed the first.
    auto bytes = state;
    MemoryStream forComponent (bytes.data(), (TSize) bytes.size());
    check (component.setState (&forComponent), "IComponent::setState");
    MemoryStream forController (bytes.data(), (TSize) bytes.size());
    controller.setComponentState (&forController); // the SDK's base controller answers "not implemented"
}
} // namespace

//==============================================================================
Module::Module (const std::string& bundlePath)
{
    // "<folder>/Gyrafield.vst3" holds "Contents/x86_64-linux/Gyrafield.so".
    const auto bundleName = bundlePath.substr (bundlePath.find_last_of ('/') + 1);
    // For "/x/Gyrafield.vst3" the name is "Gyrafield.vst3", its stem "Gyrafield", giving
    // "/x/Gyrafield.vst3/Contents/x86_64-linux/Gyrafield.so"; with no '/' or '.', the whole path
    // or name is used.
    const auto libraryPath =
        bundlePath + "/Contents/x86_64-linux/" + bundleName.substr (0, bundleName.rfind ('.')) + ".so";
    // RTLD_NOW resolves every symbol now, so a missing one fails here rather than mid-run;
    // RTLD_LOCAL keeps the plug-in's symbols from other libraries.
    library = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    check (library != nullptr, "dlopen");

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*) ();
    const auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));
    // Short-circuiting means ModuleEntry runs only when both symbols exist, and its false return
    // also counts as failure.
    check (entry != nullptr && getFactory != nullptr && entry (library), "ModuleEntry");

    factory = getFactory();
    check (factory != nullptr, "GetPluginFactory");

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;

        // The first class in the audio effect category wins; any later ones are ignored.
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentClass, info.cid, sizeof (TUID));
            return;
        }
    }

    check (false, "no audio effect class in the factory");
}

Module::~Module()
{
    // The factory is released before ModuleExit, and dlclose comes last because both calls run
    // code inside the library.
    factory->release();

    if (const auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
        exit();

    dlclose (library);
}

//==============================================================================
Instance::Instance (const Module& module, const std::vector<char>& componentState, double sampleRate,
                    int maximumBlock, ReleaseOrder order)
    : maximumBlockSize (maximumBlock), releaseOrder (order)
{
    component = createFrom<Vst::IComponent> (module.getFactory(), module.getComponentClass(), "create the component");
    check (component->initialize (&hostApplication), "IComponent::initialize");
    processor = queryFrom<Vst::IAudioProcessor> (*component, "IAudioProcessor");

    TUID controllerClass;
    // The controller's class comes from the component, so the component must be created and
    // initialized first.
    check (component->getControllerClassId (controllerClass), "getControllerClassId");
    controller = createFrom<Vst::IEditController> (module.getFactory(), controllerClass, "create the controller");
    check (controller->initialize (&hostApplication), "IEditController::initialize");

    componentPoint = queryFrom<Vst::IConnectionPoint> (*component, "the component's IConnectionPoint");
    controllerPoint = queryFrom<Vst::IConnectionPoint> (*controller, "the controller's IConnectionPoint");
    // Each side is connected to the other, and stop() undoes both.
    check (componentPoint->connect (controllerPoint), "connect the component");
    check (controllerPoint->connect (componentPoint), "connect the controller");

    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, maximumBlockSize, sampleRate };
    check (processor->setupProcessing (setup), "setupProcessing");
    // State is restored after setupProcessing and before activation, as hosts do when loading a
    // saved instance.
    restore (componentState, *component, *controller);

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info;

        // Parameters whose info cannot be read are left out of the list.
        if (controller->getParameterInfo (i, info) == kResultOk)
            parameterIds.push_back (info.id);
    }

    check (component->setActive (true), "setActive (true)");
    processor->setProcessing (true);
}

Instance::~Instance()
{
    if (releaseOrder == ReleaseOrder::componentFirst)
    {
        releaseComponent();
        releaseController();
    }
    else
    {
        releaseController();
        releaseComponent();
    }
}

void Instance::stop()
{
    // Null points mean stop() already ran, so the second release skips straight to its own half.
    if (componentPoint == nullptr)
        return;

    // Shutdown reverses startup: processing off, deactivate, then disconnect.
    processor->setProcessing (false);
    component->setActive (false);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint = nullptr;
    controllerPoint = nullptr;
}

void Instance::releaseComponent()
{
    stop();

    // The null check lets the destructor call both releases even after one was called explicitly.
    if (component == nullptr)
        return;

    component->terminate();
    // The processor is the component's own interface, so it is cleared with it.
    processor = nullptr;
    component = nullptr;
}

void Instance::releaseController()
{
    stop();

    if (controller == nullptr)
        return;

    controller->terminate();
    controller = nullptr;
}

void Instance::process (float* const* inputs, float* const* outputs, int numSamples,
                        const std::vector<ParameterChange>& changes)
{
    Vst::AudioBusBuffers in, out;
    // Two channels each way: callers must pass two input and two output buffers.
    in.numChannels = out.numChannels = 2;
    in.channelBuffers32 = const_cast<float**> (inputs);
    out.channelBuffers32 = const_cast<float**> (outputs);
    ParameterChanges parameterChanges (changes);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    // Blocks longer than the maximum are cut: 300 samples with a 256 maximum processes 256.
    data.numSamples = std::min (numSamples, maximumBlockSize);
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &parameterChanges;
    processor->process (data);
}

//==============================================================================
std::vector<char> componentStateWithEffects (int numEffects)
{
    // The plug-in's chunk: its magic number, the text's length, the text and a zero; each effect
    // type's first slot, whose parameter prefix the plug-in derives from the type.
    std::string text = "<PLUGIN_STATE><EFFECTS>";

    for (int type = 1; type <= numEffects; ++type)
        text += "<EFFECT type=\"" + std::to_string (type) + "\" slotIndex=\"0\" instanceId=\"" + std::to_string (type)
                + "\"/>";

    text += "</EFFECTS></PLUGIN_STATE>";

    // Eight header bytes, the text, then one byte left at zero by the vector's fill as the
    // terminator; the header is written in native byte order.
    std::vector<char> state (8 + text.size() + 1, 0);
    const uint32 header[]{ 0x21324356, (uint32) text.size() };
    std::memcpy (state.data(), header, sizeof (header));
    std::memcpy (state.data() + 8, text.data(), text.size());
    return state;
}
} // namespace plain_host
