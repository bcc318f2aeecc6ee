#pragma once

// An instance as the LV2's churns use one: a factory preset restored as hosts
// restore LV2 presets (the plug-in applies it as the host's program change),
// then active; played a block at a time with one note, and what it played
// kept in `heard`.

#include "Churn.h"
#include "lv2/Lv2Host.h"

namespace vornlv2host {

class ChurnInstance
{
public:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    ChurnInstance (World& world, int presetRow) : plugin (world, kRate, kBlock)
    {
        if (! plugin.created())
            return;
        plugin.restorePreset (presetRow);
        plugin.activate();
    }

    bool created() const { return plugin.created(); }
    LV2_Handle handle() const { return plugin.handle(); }

    // One block, with a note that starts at `noteOn` blocks and ends at `noteOff`.
    void run (int block, int noteOn, int noteOff)
    {
        if (block == noteOn)
            plugin.midi (0, 0x90, 45, 110);
        if (block == noteOff)
            plugin.midi (0, 0x80, 45, 0);
        plugin.run (kBlock);
        for (size_t c = 0; c < plugin.outputs(); ++c)
            heard.take (plugin.out (c));
    }

    vornchurn::Heard heard;

private:
    Instance plugin;
};

} // namespace vornlv2host
