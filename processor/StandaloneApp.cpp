// The standalone app: JUCE's standalone window around the plug-in, set up for an
// instrument. JUCE's stock app takes the first input bus (our side chain) as the
// app's audio input, opens it at start and mutes it behind a banner "to avoid a
// feedback loop". The side chain is only listened to (ducking, kick pitch), never
// played through, so there is no loop to avoid; and a muted input would keep the
// side chain silent for good. This app opens no audio input at start and never
// mutes one: an input the user picks in "Audio/MIDI Settings..." reaches the
// side chain as it would in a host.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace {

class VornStandaloneApp final : public juce::JUCEApplication
{
public:
    VornStandaloneApp()
    {
        // The same file as JUCE's stock app (~/.config/VornSynth.settings), so
        // audio and MIDI choices made with an earlier build carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = appProperties.getUserSettings();

        // The window reads this while it opens the audio device; a file from
        // the stock app may still say true.
        settings->setValue ("shouldMuteInput", false);

        // Outputs only: with no input channels wanted, a fresh start opens no
        // audio input and the window has no feedback banner to show. The
        // settings dialog still offers the side chain's channels as inputs.
        juce::Array<juce::StandalonePluginHolder::PluginInOuts> outputsOnly;
        outputsOnly.add ({ 0, 2 });

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false, juce::String(), nullptr, outputsOnly);

        // Write the device state as opened now, not only at quit, so a crash
        // cannot leave the file with an input muted.
        mainWindow->pluginHolder->saveAudioDeviceState();
        appProperties.saveIfNeeded();

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // A modal dialog (the settings) closes first; then ask again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

} // namespace

START_JUCE_APPLICATION (VornStandaloneApp)
