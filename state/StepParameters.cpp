/*
 * Carries the edit pattern between vorn::SeqPattern and the host's parameters. The constructor
 * looks up each parameter by its id and keeps two pointers, one to the parameter and one to its
 * raw value. pattern() reads through the raw values; show() compares against them and writes
 * through the parameters, so the host hears of changes.
 */
#include "state/StepParameters.h"

#include "state/HostParameters.h"

#include <cmath>

namespace vornstate {

namespace {

// A non-finite step value (only a misbehaving host could set one) reads as 0
// rather than whatever lround makes of it.
int roundHalfAway (float v) { return std::isfinite (v) ? (int) std::lround (v) : 0; }

vorn::SeqField fieldAt (int f) { return vorn::kSeqFields[f]; }

// Sets one host parameter to a plain value, notifying the host and listeners.
void setPlain (juce::RangedAudioParameter& param, float plainValue)
{
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
}

} // namespace

StepParameters::StepParameters (const HostParameters& parameters)
{
    for (int i = 0; i < vorn::kSeqSteps; ++i)
        for (int f = 0; f < vorn::kSeqFieldCount; ++f)
        {
            // One index serves both lists, so params and values stay paired place for place.
            const auto at = parameters.indexOf (juce::String (vorn::stepId (i, fieldAt (f))));
            params[i][f] = parameters.list()[at];
            values[i][f] = parameters.values()[at];
        }
    const auto at = parameters.indexOf ("seq_len");
    lengthParam = parameters.list()[at];
    lengthValue = parameters.values()[at];
}

vorn::SeqPattern StepParameters::pattern() const
{
    vorn::SeqPattern p;
    // Rounded before the clamp: a NaN length becomes 0 and then 1.
    p.len = juce::jlimit (1, vorn::kSeqSteps, roundHalfAway (lengthValue->load()));
    for (int i = 0; i < vorn::kSeqSteps; ++i)
        for (int f = 0; f < vorn::kSeqFieldCount; ++f)
            vorn::stepFieldRef (p.steps[i], fieldAt (f)) = roundHalfAway (values[i][f]->load());
    return p;
}

void StepParameters::show (const vorn::SeqPattern& p)
{
    const int len = p.effectiveLength();
    if (len != roundHalfAway (lengthValue->load()))
        setPlain (*lengthParam, (float) len);

    for (int i = 0; i < vorn::kSeqSteps; ++i)
        for (int f = 0; f < vorn::kSeqFieldCount; ++f)
        {
            const int v = vorn::stepFieldValue (p.steps[i], fieldAt (f));
            // Compared as pattern() would read it: a stored 2.6 already counts as 3 and is left
            // alone.
            if (v != roundHalfAway (values[i][f]->load()))
                setPlain (*params[i][f], (float) v);
        }
}

} // namespace vornstate
