#pragma once

// A VST3 host with nothing of the framework on its side: the SDK's interfaces only, as the plainest
// hosts load a plug-in.
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <memory>
#include <string>
#include <vector>

namespace plain_host
{
using namespace Steinberg;

/** A host object that lives as long as the host itself, so its reference count means nothing. */
template <typename Interface>
class Unowned : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<Interface*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

/** The bundle's module, entered on construction and left on destruction, and its factory. */
class Module
{
public:
    /** Throws std::runtime_error when the bundle cannot be loaded or has no audio effect class. */
    explicit Module (const std::string& bundlePath);
    ~Module();

    IPluginFactory& getFactory() const { return *factory; }
    const TUID& getComponentClass() const { return componentClass; }

private:
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    TUID componentClass{};
};

/** The most parameter changes process() hands the plug-in in one block. */
constexpr int maxChangesPerBlock = 64;

/** One parameter change for a block: a value at the block's first sample. */
struct ParameterChange
{
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;
};

/** Which of the two a host terminates and releases first: VST3 leaves it to the host. */
enum class ReleaseOrder
{
    componentFirst,
    controllerFirst // as the SDK's own plug-in provider does
};

/** A component and its edit controller, connected to each other, set up, restored and active, as a
    host brings an instance to where it processes. Every call but process() and the two releases
    belongs on the thread that made it; the component and the controller may each be released on a
    thread of the host's own, one after the other, as hosts that close a project off their UI
    thread do. */
class Instance
{
public:
    /** Throws std::runtime_error when a step fails. */
    Instance (const Module& module, const std::vector<char>& componentState, double sampleRate, int maximumBlockSize,
              ReleaseOrder releaseOrder);

    /** Releases the component and the edit controller in the chosen order, those still there. */
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    /** Stops, deactivates and disconnects the instance if it still runs, then terminates and
        releases the component. */
    void releaseComponent();

    /** Stops, deactivates and disconnects the instance if it still runs, then terminates and
        releases the edit controller. */
    void releaseController();

    /** The edit controller, until it is released: where the host creates the editor's view. */
    Vst::IEditController& getController() const { return *controller; }

    /** One stereo block of the given length, at most the maximum, with the given changes, at most
        maxChangesPerBlock of them. */
    void process (float* const* inputs, float* const* outputs, int numSamples,
                  const std::vector<ParameterChange>& changes);

    /** The IDs of the controller's parameters. */
    const std::vector<Vst::ParamID>& getParameterIds() const { return parameterIds; }

private:
    void stop();

    IPtr<Vst::IComponent> component;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
    std::vector<Vst::ParamID> parameterIds;
    int maximumBlockSize = 0;
    ReleaseOrder releaseOrder;
};

/** The component state of the plug-in with the given effect types placed, one slot of each, and
    every parameter at its default. */
std::vector<char> componentStateWithEffects (int numEffects);
} // namespace plain_host
