#include "ParameterAnnouncer.h"

namespace {

bool onMessageThread()
{
    // Without a message manager there is no other thread to hand over to.
    return juce::MessageManager::existsAndIsCurrentThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr;
}

} // namespace

ParameterAnnouncer::ParameterAnnouncer (const std::vector<juce::RangedAudioParameter*>& parameters,
                                        const std::vector<std::atomic<float>*>& cells, Quietly q, bool toldEverything)
    : params (parameters), values (cells), quietly (std::move (q)),
      pending (std::make_unique<std::atomic<bool>[]> (parameters.size())), tellEverything (toldEverything)
{
}

ParameterAnnouncer::~ParameterAnnouncer()
{
    cancelPendingUpdate();
}

void ParameterAnnouncer::announce (size_t index, float normalised, juce::uint32 nowMs)
{
    if (onMessageThread())
    {
        params[index]->sendValueChangedMessageToListeners (normalised);
        return;
    }
    // The cell is what the audio thread, the state and the editor read; the
    // listeners that would have filled it hear later. It takes the value the
    // parameter itself holds, as a listener would, so that their later
    // notification finds nothing to change.
    auto& param = *params[index];
    values[index]->store (param.convertFrom0to1 (param.getValue()));
    pending[index].store (true);
    notedAtMs.store (nowMs);
    noted.store (true);
}

void ParameterAnnouncer::announceAll()
{
    for (size_t i = 0; i < params.size(); ++i)
        pending[i].store (true);
    triggerAsyncUpdate();
}

void ParameterAnnouncer::afterHostWrite()
{
    if (tellEverything)
        announceAll();
}

void ParameterAnnouncer::holdNoted (juce::uint32 nowMs)
{
    if (noted.load())
        notedAtMs.store (nowMs);
}

void ParameterAnnouncer::tick (juce::uint32 nowMs)
{
    if (noted.load() && (juce::uint32) (nowMs - notedAtMs.load()) >= kQuietMs && noted.exchange (false))
        tellPending();
}

void ParameterAnnouncer::handleAsyncUpdate()
{
    noted.store (false);
    tellPending();
}

void ParameterAnnouncer::tellPending()
{
    quietly ([this] {
        for (size_t i = 0; i < params.size(); ++i)
            if (pending[i].exchange (false))
                params[i]->sendValueChangedMessageToListeners (params[i]->getValue());
    });
}
