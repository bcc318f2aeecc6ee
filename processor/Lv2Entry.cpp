// The LV2 entry points, in front of JUCE's LV2 wrapper (whose own are
// renamed when it is compiled: see CMakeLists.txt). Everything goes on to
// JUCE's wrapper as it came, with three exceptions:
// - each run's time:Position events are read whole, with the sample each
//   holds from, for the processor (processor/Lv2Link.h). JUCE's wrapper keeps
//   only the last of a run's positions, as if it held from the run's first
//   sample, and drops the beat within the bar, which is all Ardour sends of
//   the beat;
// - the control input reaches JUCE's wrapper as a copy of the host's sequence
//   holding only its well-formed events other than the time reports: JUCE
//   reads every event and object up to the sizes they claim, so one whose
//   size runs past the sequence the host gave would be read past its end;
// - activate and deactivate, which JUCE's wrapper leaves empty, start the
//   instance afresh after it ran, as the LV2 core asks of an activate that
//   follows a deactivate.
//
// An instance's handle is ours and holds JUCE's. JUCE's own interfaces that
// take the handle (the state interface, and the editor's instance access)
// get JUCE's.

#include "processor/Lv2Link.h"
#include "processor/MessageThreadHold.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
const LV2_Descriptor* vornJuceLv2Descriptor (uint32_t index);
const LV2UI_Descriptor* vornJuceLv2UiDescriptor (uint32_t index);
}

namespace {

struct Urids
{
    LV2_URID object = 0, blank = 0, sequence = 0;
    LV2_URID intType = 0, longType = 0, floatType = 0, doubleType = 0, boolType = 0;
    LV2_URID position = 0, frame = 0, speed = 0, bar = 0, barBeat = 0, beat = 0, beatUnit = 0, beatsPerBar = 0,
             beatsPerMinute = 0;

    explicit Urids (const LV2_URID_Map& m)
    {
        const auto map = [&m] (const char* uri) { return m.map (m.handle, uri); };
        object = map (LV2_ATOM__Object);
        blank = map (LV2_ATOM__Blank);
        sequence = map (LV2_ATOM__Sequence);
        intType = map (LV2_ATOM__Int);
        longType = map (LV2_ATOM__Long);
        floatType = map (LV2_ATOM__Float);
        doubleType = map (LV2_ATOM__Double);
        boolType = map (LV2_ATOM__Bool);
        position = map (LV2_TIME__Position);
        frame = map (LV2_TIME__frame);
        speed = map (LV2_TIME__speed);
        bar = map (LV2_TIME__bar);
        barBeat = map (LV2_TIME__barBeat);
        beat = map (LV2_TIME__beat);
        beatUnit = map (LV2_TIME__beatUnit);
        beatsPerBar = map (LV2_TIME__beatsPerBar);
        beatsPerMinute = map (LV2_TIME__beatsPerMinute);
    }
};

// What JUCE's wrapper reads of the control input: the host's well-formed
// events, as many as fit. Sized for the host's sequences when it tells their
// size, else for the size the bundle asks of the host's buffers.
constexpr uint32_t kDeclaredSequenceBytes = 50024;

struct Instance
{
    LV2_Handle juce = nullptr;
    std::unique_ptr<Urids> urids; // none without the host's URID map: nothing is read
    vornlv2::InstanceLink link;
    const LV2_Atom_Sequence* input = nullptr; // the host's control input
    std::vector<uint64_t> checked;            // the copy JUCE's wrapper reads
};

const LV2_Descriptor* juceDescriptor()
{
    static const LV2_Descriptor* const d = vornJuceLv2Descriptor (0);
    return d;
}

Instance* instanceOf (LV2_Handle h)
{
    return static_cast<Instance*> (h);
}

const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// The ports JUCE's wrapper declares: the audio inputs, the audio outputs,
// then the atom input that carries MIDI, parameters and time.
bool isAtomInput (const Instance& in, uint32_t port)
{
    return in.link.audioChannels >= 0 && port == (uint32_t) in.link.audioChannels;
}

bool numberOf (const Urids& u, const LV2_Atom* atom, double& out)
{
    if (atom == nullptr)
        return false;
    if (atom->type == u.floatType && atom->size >= sizeof (float))
        out = reinterpret_cast<const LV2_Atom_Float*> (atom)->body;
    else if (atom->type == u.doubleType && atom->size >= sizeof (double))
        out = reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
    else if ((atom->type == u.intType || atom->type == u.boolType) && atom->size >= sizeof (int32_t))
        out = reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
    else if (atom->type == u.longType && atom->size >= sizeof (int64_t))
        out = (double) reinterpret_cast<const LV2_Atom_Long*> (atom)->body;
    else
        return false;
    return std::isfinite (out);
}

bool wholeOf (const Urids& u, const LV2_Atom* atom, int64_t& out)
{
    if (atom != nullptr && atom->type == u.longType && atom->size >= sizeof (int64_t))
    {
        out = reinterpret_cast<const LV2_Atom_Long*> (atom)->body;
        return true;
    }
    double v = 0.0;
    if (! numberOf (u, atom, v) || std::abs (v) > 9.0e18)
        return false;
    out = (int64_t) std::floor (v);
    return true;
}

// One time:Position as a report, at its sample of the run.
vorn::HostReport reportOf (const Urids& u, const LV2_Atom_Object* object, int sample)
{
    const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr,
                   *beatUnit = nullptr, *beatsPerBar = nullptr, *bpm = nullptr;
    lv2_atom_object_get (object, u.frame, &frame, u.speed, &speed, u.bar, &bar, u.barBeat, &barBeat, u.beat, &beat,
                         u.beatUnit, &beatUnit, u.beatsPerBar, &beatsPerBar, u.beatsPerMinute, &bpm, 0);

    vorn::HostReport r;
    r.sample = sample;
    double v = 0.0;
    if (numberOf (u, bpm, v) && v > 0.0)
        r.bpm = v;
    // A position without a speed says the host stands.
    r.playing = numberOf (u, speed, v) && v != 0.0;
    if (r.playing)
        r.speed = v;
    r.hasFrame = wholeOf (u, frame, r.frame);
    r.hasBar = wholeOf (u, bar, r.bar);
    r.hasBarBeat = numberOf (u, barBeat, r.barBeat);
    // Hosts count the running beat in quarter notes, as JUCE's wrapper reads it.
    r.hasBeat = numberOf (u, beat, r.beat);
    int64_t unit = 0;
    if (numberOf (u, beatsPerBar, v) && v > 0.0 && wholeOf (u, beatUnit, unit) && unit > 0 && unit <= 256)
    {
        r.beatsPerBar = v;
        r.beatUnit = (int) unit;
    }
    return r;
}

// Whether `size` bytes from `from` lie within [from, end).
bool fits (const uint8_t* from, const uint8_t* end, uint64_t size)
{
    return from <= end && size <= (uint64_t) (end - from);
}

// Whether every property of an object lies within its body.
bool wellFormedObject (const LV2_Atom* atom)
{
    if (atom->size < sizeof (LV2_Atom_Object_Body))
        return false;
    const auto* body = reinterpret_cast<const uint8_t*> (atom + 1);
    const uint8_t* const end = body + atom->size;
    for (const uint8_t* p = body + sizeof (LV2_Atom_Object_Body); p < end;)
    {
        if (! fits (p, end, sizeof (LV2_Atom_Property_Body)))
            return false;
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (p);
        if (! fits (p + sizeof (LV2_Atom_Property_Body), end, property->value.size))
            return false;
        p += lv2_atom_pad_size ((uint32_t) sizeof (LV2_Atom_Property_Body) + property->value.size);
    }
    return true;
}

// The run's control input: its well-formed events copied for JUCE's wrapper
// (their frames within the run), and its time:Position events read for the
// processor. Only the bytes the host's sequence says it holds are read; an
// event whose size runs past them ends the reading, a malformed object is
// left out.
void checkInput (Instance& in, uint32_t numSamples)
{
    auto& feed = in.link.feed;
    feed.count = 0;
    if (in.checked.empty() || in.urids == nullptr)
        return;
    const auto& u = *in.urids;
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (in.checked.data());
    out->atom.type = u.sequence;
    out->atom.size = sizeof (LV2_Atom_Sequence_Body);
    out->body.unit = 0;
    out->body.pad = 0;

    const auto* seq = in.input;
    if (seq == nullptr || seq->atom.type != u.sequence || seq->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;
    out->body = seq->body;

    const auto* body = reinterpret_cast<const uint8_t*> (&seq->body);
    const uint8_t* const end = body + seq->atom.size;
    auto* written = reinterpret_cast<uint8_t*> (&out->body) + sizeof (LV2_Atom_Sequence_Body);
    const uint8_t* const room = reinterpret_cast<uint8_t*> (in.checked.data()) + in.checked.size() * sizeof (uint64_t);
    const int64_t last = std::max<int64_t> (0, (int64_t) numSamples - 1);

    for (const uint8_t* p = body + sizeof (LV2_Atom_Sequence_Body); fits (p, end, sizeof (LV2_Atom_Event));)
    {
        const auto* ev = reinterpret_cast<const LV2_Atom_Event*> (p);
        const uint32_t size = ev->body.size;
        if (! fits (p + sizeof (LV2_Atom_Event), end, size))
            break;
        p += lv2_atom_pad_size ((uint32_t) sizeof (LV2_Atom_Event) + size);

        const bool isObject = ev->body.type == u.object || ev->body.type == u.blank;
        if (isObject && ! wellFormedObject (&ev->body))
            continue;
        // The time reports are ours to read: JUCE's wrapper would keep only
        // the last for a play head the processor does not use in an LV2.
        if (isObject && reinterpret_cast<const LV2_Atom_Object*> (&ev->body)->body.otype == u.position)
        {
            feed.add (reportOf (u, reinterpret_cast<const LV2_Atom_Object*> (&ev->body),
                                (int) std::clamp<int64_t> (ev->time.frames, 0, last)));
            continue;
        }
        const uint32_t padded = lv2_atom_pad_size ((uint32_t) sizeof (LV2_Atom_Event) + size);
        if (! fits (written, room, padded))
            break;
        std::memcpy (written, ev, sizeof (LV2_Atom_Event) + size);
        auto* copy = reinterpret_cast<LV2_Atom_Event*> (written);
        copy->time.frames = std::clamp<int64_t> (ev->time.frames, 0, last);
        written += padded;
        out->atom.size += padded;
    }
}

// The size of the host's sequences, when its options give it.
uint32_t sequenceBytes (const LV2_Feature* const* features, const LV2_URID_Map* map)
{
    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    if (options == nullptr || map == nullptr)
        return 0;
    const auto key = map->map (map->handle, LV2_BUF_SIZE__sequenceSize);
    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    for (auto* o = options; o->key != 0; ++o)
        if (o->key == key && o->type == intType && o->size == sizeof (int32_t) && o->value != nullptr)
            return (uint32_t) std::clamp (*static_cast<const int32_t*> (o->value), 0, 1 << 24);
    return 0;
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    auto in = std::make_unique<Instance>();
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    if (map != nullptr)
    {
        in->urids = std::make_unique<Urids> (*map);
        const uint32_t bytes = std::max (sequenceBytes (features, map), kDeclaredSequenceBytes);
        in->checked.assign ((bytes + sizeof (uint64_t) - 1) / sizeof (uint64_t), 0);
    }
    {
        const vornlv2::Offer offer (in->link);
        in->juce = juceDescriptor()->instantiate (juceDescriptor(), rate, bundle, features);
    }
    if (in->juce == nullptr)
        return nullptr;
    return in.release();
}

void connectPort (LV2_Handle h, uint32_t port, void* data)
{
    auto& in = *instanceOf (h);
    if (isAtomInput (in, port) && ! in.checked.empty())
    {
        in.input = static_cast<const LV2_Atom_Sequence*> (data);
        data = in.checked.data();
    }
    juceDescriptor()->connect_port (in.juce, port, data);
}

void activate (LV2_Handle h)
{
    auto& in = *instanceOf (h);
    vornlv2::activate (in.link);
    if (juceDescriptor()->activate != nullptr)
        juceDescriptor()->activate (in.juce);
}

void run (LV2_Handle h, uint32_t numSamples)
{
    auto& in = *instanceOf (h);
    checkInput (in, numSamples);
    in.link.fresh = false;
    juceDescriptor()->run (in.juce, numSamples);
    in.link.feed.count = 0;
}

void deactivate (LV2_Handle h)
{
    auto& in = *instanceOf (h);
    if (juceDescriptor()->deactivate != nullptr)
        juceDescriptor()->deactivate (in.juce);
    vornlv2::deactivate (in.link);
}

void cleanup (LV2_Handle h)
{
    std::unique_ptr<Instance> in (instanceOf (h));
    juceDescriptor()->cleanup (in->juce);
}

const LV2_State_Interface* juceState()
{
    static const auto* const s =
        static_cast<const LV2_State_Interface*> (juceDescriptor()->extension_data (LV2_STATE__interface));
    return s;
}

LV2_State_Status saveState (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    return juceState()->save (instanceOf (h)->juce, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    return juceState()->restore (instanceOf (h)->juce, retrieve, state, flags, features);
}

const void* extensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
    {
        static const LV2_State_Interface state { saveState, restoreState };
        return juceState() != nullptr ? &state : nullptr;
    }
    // JUCE's other extensions take no instance.
    return juceDescriptor()->extension_data (uri);
}

// The editor reaches its processor through the host's instance access,
// which holds our handle: JUCE's editor is handed JUCE's.
//
// While an editor is open, JUCE's message loop is turned by the host through
// the UI's idle calls instead of by JUCE's own thread. The UI's idle, creation
// and cleanup run as turns of that loop (processor/MessageThreadHold.h), so
// that an instance freed on another thread meanwhile waits at most for the
// turn in progress rather than for a loop the host may not turn again until
// the free is done.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> copies;
    std::vector<const LV2_Feature*> list;
    size_t n = 0;
    while (features != nullptr && features[n] != nullptr)
        ++n;
    copies.reserve (n);
    for (size_t i = 0; i < n; ++i)
    {
        const LV2_Feature* f = features[i];
        if (std::strcmp (f->URI, LV2_INSTANCE_ACCESS_URI) == 0 && f->data != nullptr)
        {
            copies.push_back ({ f->URI, instanceOf (f->data)->juce });
            f = &copies.back();
        }
        list.push_back (f);
    }
    list.push_back (nullptr);
    const auto* ui = vornJuceLv2UiDescriptor (0);
    // JUCE's editor takes the loop over from JUCE's own thread as it is made.
    const MessageThreadHold::LoopTurn turn;
    auto* handle = ui->instantiate (ui, pluginUri, bundle, write, controller, widget, list.data());
    if (handle != nullptr)
        MessageThreadHold::hostLoopBegan();
    return handle;
}

// JUCE's own thread takes the loop back as the last editor goes.
void cleanupUi (LV2UI_Handle handle)
{
    const MessageThreadHold::LoopTurn turn;
    vornJuceLv2UiDescriptor (0)->cleanup (handle);
    MessageThreadHold::hostLoopEnded();
}

const LV2UI_Idle_Interface* juceIdle()
{
    static const auto* const idle = static_cast<const LV2UI_Idle_Interface*> (
        vornJuceLv2UiDescriptor (0)->extension_data (LV2_UI__idleInterface));
    return idle;
}

// Dispatches every message JUCE has pending.
int idleUi (LV2UI_Handle handle)
{
    const MessageThreadHold::LoopTurn turn;
    return juceIdle()->idle (handle);
}

const void* uiExtensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
    {
        static const LV2UI_Idle_Interface idle { idleUi };
        return juceIdle() != nullptr ? &idle : nullptr;
    }
    // JUCE's other UI extensions dispatch nothing.
    return vornJuceLv2UiDescriptor (0)->extension_data (uri);
}

} // namespace

extern "C" {

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || juceDescriptor() == nullptr)
        return nullptr;
    static const LV2_Descriptor d { juceDescriptor()->URI, instantiate, connectPort, activate, run, deactivate,
                                    cleanup, extensionData };
    return &d;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* ui = vornJuceLv2UiDescriptor (index);
    if (ui == nullptr)
        return nullptr;
    static const LV2UI_Descriptor d { ui->URI, instantiateUi, cleanupUi, ui->port_event, uiExtensionData };
    return &d;
}

} // extern "C"
