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

InstanceLink* take (const juce::AudioProcessor& processor) noexcept
{
    auto* link = offered;
    offered = nullptr;
    if (link != nullptr)
        link->audioChannels = processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels();
    return link;
}

} // namespace vornlv2
