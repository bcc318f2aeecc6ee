#include "processor/Lv2Link.h"

namespace vornlv2 {

namespace {

// Only the creating thread sees its offer: hosts may create instances on
// several threads at once.
thread_local InstanceLink* offered = nullptr;

} // namespace

Offer::Offer (InstanceLink& link) noexcept
{
    offered = &link;
}

Offer::~Offer()
{
    offered = nullptr;
}

InstanceLink* take (juce::AudioProcessor& processor) noexcept
{
    auto* link = offered;
    offered = nullptr;
    if (link != nullptr)
    {
        link->audioChannels = processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels();
        link->processor = &processor;
    }
    return link;
}

void activate (InstanceLink& link)
{
    if (link.processor == nullptr || link.fresh)
        return;
    auto& p = *link.processor;
    // The host runs nothing while it activates; the lock keeps out whatever
    // else of the framework's takes it.
    const juce::ScopedLock lock (p.getCallbackLock());
    p.prepareToPlay (p.getSampleRate(), p.getBlockSize());
    link.fresh = true;
}

void deactivate (InstanceLink& link)
{
    if (link.processor == nullptr)
        return;
    link.processor->releaseResources();
    link.fresh = false;
}

} // namespace vornlv2
