// The VST3's counterpart of the LV2 churn: many instances (a component with
// its edit controller, connected as hosts connect them) created on one thread
// of the host's, given a factory program through the controller, played
// briefly on another and freed on a third, over and over, while the plug-in's
// own message thread runs their callbacks. Every other instance is freed
// controller last, so that the processor goes with the controller rather than
// with the component.
//
//   vorn_vst3_churn [--iterations N] [--instances K] [--blocks B] [--keep] [--bundle FOLDER]
//
// --keep holds one more instance for the whole run. Exit status 0 when every
// instance played finite, audible audio.

#include "Churn.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;

// Both the largest block announced in setupProcessing and the length of every block run() renders,
// so the two can't drift apart.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// The notes of one block, as the host hands them over. The SDK's interfaces
// have no virtual destructors: objects are released, never deleted through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Events final : public Vst::IEventList
{
public:
    // Offers no other interface. The out pointer is nulled first, as callers of queryInterface
    // expect on failure.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The list lives on run()'s stack, so the count is a constant and a release by the plug-in
    // frees nothing.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getEventCount() override { return (int32) list.size(); }
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        // The sign is checked before the cast to size_t, where -1 would turn into a huge index.
        if (index < 0 || index >= (int32) list.size())
            return kInvalidArgument;
        e = list[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        list.push_back (e);
        return kResultOk;
    }

    std::vector<Vst::Event> list;
};
#pragma GCC diagnostic pop

// Asks an object for another of its interfaces. A pointer that comes back holds a reference the
// caller must release; a null object or a refusal gives nullptr.
template <typename Interface, typename From>
Interface* query (From* object)
{
    void* out = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &out) == kResultOk ? static_cast<Interface*> (out)
                                                                                           : nullptr;
}

// What every Instance needs to create its objects. main fills it once, before the first instance,
// and releases the factory after the run.
struct Module
{
    IPluginFactory* factory = nullptr;
    TUID componentClass {};
};

// One plug-in as a host holds it. The constructor takes it all the way to processing, run() plays
// single blocks, and the destructor undoes the steps. The constructor may stop early; pointers not
// reached stay null, and the destructor tests for that.
class Instance
{
public:
    Instance (Module& module, int program, bool controllerLast) : freeControllerLast (controllerLast)
    {
        void* object = nullptr;
        if (module.factory->createInstance (module.componentClass, Vst::IComponent::iid, &object) != kResultOk)
            return;
        component = static_cast<Vst::IComponent*> (object);
        component->initialize (nullptr);

        TUID controllerClass {};
        // A missing controller doesn't stop the set-up: the instance still plays, only without a
        // program chosen.
        if (component->getControllerClassId (controllerClass) == kResultOk
            && module.factory->createInstance (controllerClass, Vst::IEditController::iid, &object) == kResultOk)
        {
            controller = static_cast<Vst::IEditController*> (object);
            controller->initialize (nullptr);
            componentPoint = query<Vst::IConnectionPoint> (component);
            controllerPoint = query<Vst::IConnectionPoint> (controller);
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                // Each side is told of the other, since messages can go both ways.
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }
        }

        processor = query<Vst::IAudioProcessor> (component);
        if (processor == nullptr)
            return;
        // VST3 wants the sample rate and block size set while the component is inactive, so this
        // comes before setActive, and setProcessing comes after it.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, kBlock, kRate };
        processor->setupProcessing (setup);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);

        // A factory program, chosen as a host chooses one: through the
        // controller's program parameter, on the host's own thread.
        if (controller != nullptr)
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                // A program parameter with stepCount n has n + 1 values, spread over 0 to 1. With
                // stepCount 63, program 3 becomes 3 / 63, about 0.048. The cast keeps this from
                // being an integer division, and the stepCount test keeps it from dividing by
                // zero.
                Vst::ParameterInfo info {};
                if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0
                    && info.stepCount > 0)
                    controller->setParamNormalized (info.id, (double) program / info.stepCount);
            }
        ready = true;
    }

    ~Instance()
    {
        // A processor implies a component, because it was queried from one; hence no test of
        // component here.
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }
        // The same condition as for connect, so only points that were joined are parted, and this
        // happens before either object is terminated.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        // Tested one by one: one side may offer a connection point where the other does not.
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        // terminate comes first, as the release may drop the last reference and destroy the
        // object.
        const auto freeComponent = [this] {
            if (component != nullptr)
                component->terminate(), component->release();
        };
        const auto freeController = [this] {
            if (controller != nullptr)
                controller->terminate(), controller->release();
        };
        if (freeControllerLast)
            freeComponent(), freeController();
        else
            freeController(), freeComponent();
    }

    bool created() const { return ready; }

    // Renders one block and adds it to heard. Needs created() to be true, since processor is used
    // untested. The note starts in block noteOn and ends in block noteOff; if both are the same
    // block, only the note-on is sent.
    void run (int block, int noteOn, int noteOff)
    {
        std::vector<float> in[2], out[2];
        // The arrays decay to pointers in this list, so assign sizes the originals, not copies.
        // The data pointers below are taken afterwards because assign allocates.
        for (auto* channels : { in, out })
            for (int c = 0; c < 2; ++c)
                channels[c].assign (kBlock, 0.0f);
        float* inputs[2] = { in[0].data(), in[1].data() };
        float* outputs[2] = { out[0].data(), out[1].data() };
        Vst::AudioBusBuffers sideChain {}, output {};
        sideChain.numChannels = 2;
        sideChain.channelBuffers32 = inputs;
        output.numChannels = 2;
        output.channelBuffers32 = outputs;

        Events events;
        if (block == noteOn || block == noteOff)
        {
            // Zeroed, so the event sits at sample 0 of bus 0. Pitch 45, channel 0 and note id -1
            // are the same in both events, which lets the note-off find its note. The two
            // structures order their fields differently.
            Vst::Event e {};
            e.type = block == noteOn ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;
            if (block == noteOn)
                e.noteOn = { 0, 45, 0.0f, 0.85f, 0, -1 };
            else
                e.noteOff = { 0, 45, 0.0f, -1, 0.0f };
            events.addEvent (e);
        }

        // Pointers not set below stay null, so the plug-in is given no parameter changes and no
        // process context.
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = kBlock;
        data.numInputs = 1;
        data.inputs = &sideChain;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputEvents = &events;
        // data points at locals of this call, so it is valid only until process returns.
        processor->process (data);

        for (const auto& channel : out)
            heard.take (channel);
    }

    vornchurn::Heard heard;

private:
    bool freeControllerLast = false, ready = false;
    // Each non-null pointer here and below owns one reference, given back in the destructor.
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
};

} // namespace

int main (int argc, char** argv)
{
    vornchurn::Options options;
    // Set before parsing, so that it stands when the command line names no other bundle.
    options.bundle = VORN_VST3_BUNDLE;
    if (! vornchurn::parse (argc, argv, options))
        return 2;

    const auto library = options.bundle + "/Contents/x86_64-linux/VornSynth.so";
    // RTLD_NOW resolves functions at load, so a missing one fails here with a message rather than
    // in the middle of the run.
    void* handle = ::dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", library.c_str(), ::dlerror());
        return 2;
    }
    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*)();
    using GetFactory = IPluginFactory*(PLUGIN_API*) ();
    const auto entry = reinterpret_cast<ModuleEntry> (::dlsym (handle, "ModuleEntry"));
    const auto exit = reinterpret_cast<ModuleExit> (::dlsym (handle, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactory> (::dlsym (handle, "GetPluginFactory"));
    // entry runs only when both functions were found, and it must succeed before the factory is
    // asked for. ModuleExit may be missing; it is tested before its call at the end.
    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
    {
        std::fprintf (stderr, "%s is no VST3 module\n", library.c_str());
        return 2;
    }

    Module module;
    module.factory = getFactory();
    bool found = false;
    // Takes the first audio effect class and stops there. A null factory skips the loop and ends
    // in the message below.
    for (int32 i = 0; module.factory != nullptr && i < module.factory->countClasses() && ! found; ++i)
    {
        PClassInfo info {};
        if (module.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (module.componentClass, info.cid, sizeof (TUID));
            found = true;
        }
    }
    if (! found)
    {
        std::fprintf (stderr, "no audio component in %s\n", library.c_str());
        return 2;
    }

    // Makes instance k of an iteration. Odd k frees the controller last, even k the component
    // last. module is captured by reference and outlives the run.
    const int status = vornchurn::run (options, [&module] (int iteration, int k) {
        return std::make_unique<Instance> (module, vornchurn::programFor (iteration, k), k % 2 == 1);
    });
    // Released before ModuleExit, while the module that holds the factory's code is still
    // initialised.
    module.factory->release();
    if (exit != nullptr)
        exit();
    return status;
}
