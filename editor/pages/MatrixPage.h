#pragma once

#include "editor/look/ControlBank.h"
#include "editor/look/Page.h"

#include <array>
#include <atomic>
#include <memory>

class EditorLink;

// The 16 slots of the modulation matrix in two cards of eight rows. A slot
// whose source is Off is faded (it stays editable); each row has its own card
// menu.
class MatrixPage : public Page,
                   public juce::Timer
{
public:
    explicit MatrixPage (juce::AudioProcessorValueTreeState& state);
    ~MatrixPage() override;

    struct SlotRow
    {
        juce::Label* number = nullptr;
        juce::ComboBox* source = nullptr;
        juce::ComboBox* destination = nullptr;
        juce::Slider* amount = nullptr;
        std::atomic<float>* src = nullptr; // the raw value of x<n>_src, cached once
        int lastOff = -1;
    };

    void timerCallback() override;

    static constexpr int kTimerMs = 100;
    static constexpr float kFadedAlpha = 0.35f;
    static const char* const kNoteText;

    ControlBank bank;
    std::array<SlotRow, 16> slotRows;
};

std::unique_ptr<juce::Component> makeMatrixPage (EditorLink&);
